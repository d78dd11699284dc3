/*
 * Turns lists of names into the bytes of a library file, with optional damage. The build first
 * fills the logical content of the parts in a LibraryImage, then cuts it into blocks, shuffles
 * these and numbers them in their new order. Only then can the block lists and the directory be
 * written, since both store block numbers. Positions are recorded in the image along the way, so a
 * logical offset can later be turned into a file offset. Bytes that nothing writes keep their
 * seeded filler.
 */
#include "support/library_writer.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr size_t part_count_offset = 260;
constexpr size_t descriptors_offset = 262;
constexpr size_t descriptor_size = 23;
constexpr size_t pointers_lead = 25;          // uninterpreted bytes before pointer 1
constexpr uint32_t first_list_entries = 511;  // entries 0..510; entry 511 is the link
constexpr uint32_t lib_seed = 0x4C1B;

// One run of adjacent blocks to be placed: a piece of a part's content, a
// part's first list block, or the contiguous continuation of a long list.
enum class UnitKind { content, list, continuation };
struct BlockUnit {
  int part = 0;
  UnitKind kind = UnitKind::content;
  uint32_t index = 0;   // which 1024-byte piece, for content
  uint32_t blocks = 1;  // length of the run
  uint32_t first_block = 0;
};

// An empty part still takes one block, so its list has an entry; 1024 bytes take one block and
// 1025 take two.
uint32_t blocks_for_length(size_t length) {
  return length == 0 ? 1 : static_cast<uint32_t>((length - 1) / library_block_size + 1);
}

// Needs more than 511 entries, or the unsigned subtraction wraps. Rounds up at two bytes an entry:
// 1023 entries leave 512 over, exactly one block, and 1024 leave 513, which take two.
uint32_t continuation_blocks_for(uint32_t entries) {
  uint32_t rest_bytes = (entries - first_list_entries) * 2;
  return (rest_bytes + library_block_size - 1) / library_block_size;
}

// A fixed-seed shuffle of our own: std::shuffle's algorithm differs between
// standard libraries, and a fixture must be the same everywhere.
void deterministic_shuffle(std::vector<BlockUnit>& units, uint32_t seed) {
  uint64_t state = 0x853C49E6748FEA9Bull ^ seed;
  for (size_t i = units.size(); i > 1; --i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the high bits of the state, because the low bits of such a generator repeat with short
    // periods.
    size_t j = static_cast<size_t>((state >> 33) % i);
    std::swap(units[i - 1], units[j]);
  }
}

// A shuffle can leave a small part's pieces in ascending order by chance;
// swap its first two pieces then, so a reader that ignores the block list
// never passes by luck.
void force_out_of_order(std::vector<BlockUnit>& units) {
  for (int part = 0; part < library_part_count; ++part) {
    std::vector<size_t> at;  // positions of this part's pieces, by piece index
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i].part == part && units[i].kind == UnitKind::content) {
        // Pieces turn up in shuffled order, so the table grows to the largest index met; by the
        // end each slot is filled, as every piece has its own unit.
        if (at.size() <= units[i].index) at.resize(units[i].index + 1);
        at[units[i].index] = i;
      }
    }
    // Places in the unit order later become ascending block numbers, so ascending places mean a
    // part stored in order. Both swapped units are one block long.
    if (at.size() >= 2 && std::is_sorted(at.begin(), at.end()))
      std::swap(units[at[0]], units[at[1]]);
  }
}

void pad_to(Bytes& content, size_t length, uint32_t seed) {
  if (content.size() >= length) return;
  Bytes pad = filler_bytes(length - content.size(), seed + static_cast<uint32_t>(content.size()));
  content.insert(content.end(), pad.begin(), pad.end());
}

const NamePlacement* placement_of(const FixtureLibrary& library, NameGroup group, uint16_t number) {
  const NamePlacement* found = nullptr;
  for (const auto& p : library.placements) {
    // Runs on without a break, so the last of several placements for one name wins.
    if (p.group == group && p.number == number) found = &p;
  }
  return found;
}

void check_references(const FixtureLibrary& library) {
  for (const auto& p : library.placements) {
    if (p.number == 0 || p.number > group_names(library, p.group).size() ||
        p.block_offset >= library_block_size) {
      throw std::invalid_argument("name placement for a number not in the list");
    }
  }
  for (const auto& o : library.pointer_overrides) {
    if (o.number == 0 || o.number > group_names(library, o.group).size()) {
      throw std::invalid_argument("pointer override for a number not in the list");
    }
  }
}

// Fills the three parts of `group` and records where its names went.
void build_group(const FixtureLibrary& library, NameGroup group, LibraryImage& image) {
  const auto& names = group_names(library, group);
  const int g = static_cast<int>(group);
  Bytes& strings = image.contents[strings_part_of(group)];
  std::vector<uint32_t>& offsets = image.name_offsets[g];
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.size() > 255) throw std::invalid_argument("a name has at most 255 characters");
    size_t at = strings.size();
    if (const NamePlacement* p = placement_of(library, group, static_cast<uint16_t>(i + 1))) {
      at = std::max<size_t>(at, p->min_offset);
      // Moves forward to the next offset with the wanted remainder, and not at all if it is
      // already there. With `at` 1500 and block_offset 100, 1500 % 1024 is 476, so 648 is added,
      // giving 2148, which is 2 * 1024 + 100.
      at += (p->block_offset + library_block_size - at % library_block_size) % library_block_size;
    }
    pad_to(strings, at, lib_seed + 7 * g);
    offsets.push_back(static_cast<uint32_t>(at));
    strings.push_back(static_cast<uint8_t>(name.size()));
    strings.insert(strings.end(), name.begin(), name.end());
  }

  Bytes& pointers = image.contents[pointers_part_of(group)];
  pointers = filler_bytes(pointers_lead, lib_seed + 100 + g);
  for (size_t i = 0; i < names.size(); ++i) {
    // An override changes only the stored pointer; the name stays put and name_offsets keeps its
    // true offset. A later override for the same number replaces an earlier one.
    uint32_t value = offsets[i];
    for (const auto& o : library.pointer_overrides) {
      if (o.group == group && o.number == i + 1) value = o.value;
    }
    append_u32le(pointers, value);
  }

  // The index parts are never read; numbers in list order stand in for them.
  Bytes& index = image.contents[index_part_of(group)];
  for (size_t i = 0; i < names.size(); ++i) append_u16le(index, static_cast<uint16_t>(i + 1));
}

void write_block_lists(LibraryImage& image) {
  for (int part = 0; part < library_part_count; ++part) {
    const auto& list = image.block_lists[part];
    const auto count = static_cast<uint32_t>(list.size());
    size_t at = static_cast<size_t>(image.list_blocks[part]) * library_block_size;
    // Even a list of exactly 511 blocks needs no link; slot 511 then keeps its filler, and no
    // continuation was placed.
    if (count <= first_list_entries) {
      for (uint32_t i = 0; i < count; ++i) store_u16le_at(image.bytes, at + 2 * i, list[i]);
      continue;
    }
    for (uint32_t i = 0; i < first_list_entries; ++i) {
      store_u16le_at(image.bytes, at + 2 * i, list[i]);
    }
    store_u16le_at(image.bytes, at + 2 * first_list_entries, image.continuation_blocks[part]);
    size_t rest = static_cast<size_t>(image.continuation_blocks[part]) * library_block_size;
    // The continuation run is contiguous, so one running offset serves all its blocks: entry 511
    // lands at its byte 0, and entry 1023 at byte 1024, the start of its second block.
    for (uint32_t i = first_list_entries; i < count; ++i) {
      store_u16le_at(image.bytes, rest + 2 * (i - first_list_entries), list[i]);
    }
  }
}

void write_directory(const FixtureLibrary& library, LibraryImage& image) {
  store_u16le_at(image.bytes, part_count_offset, static_cast<uint16_t>(library.part_count));
  for (int part = 0; part < library_part_count; ++part) {
    const PartTweak& tweak = library.parts[part];
    // Part 14's descriptor starts at 262 + 23 * 14 = 584, so the whole table stays inside block 0.
    // Only the first six bytes of each descriptor are written; the other 17 remain filler.
    size_t at = descriptors_offset + descriptor_size * static_cast<size_t>(part);
    auto real_length = static_cast<uint32_t>(image.contents[part].size());
    store_u32le_at(image.bytes, at, tweak.byte_length.value_or(real_length));
    auto list_block = static_cast<int16_t>(image.list_blocks[part]);
    store_u16le_at(image.bytes, at + 4,
                   static_cast<uint16_t>(tweak.list_block.value_or(list_block)));
  }
}

}  // namespace

const std::vector<std::string>& group_names(const FixtureLibrary& library, NameGroup group) {
  switch (group) {
    case NameGroup::names:
      return library.players;
    case NameGroup::sites:
      return library.sites;
    case NameGroup::events:
      return library.events;
    case NameGroup::openings:
      return library.openings;
    case NameGroup::annotators:
      return library.annotators;
  }
  throw std::invalid_argument("no such name group");
}

LibraryImage build_name_library(const FixtureLibrary& library) {
  check_references(library);
  LibraryImage image;
  for (int g = 0; g < 5; ++g) build_group(library, static_cast<NameGroup>(g), image);
  for (int part = 0; part < library_part_count; ++part) {
    const PartTweak& tweak = library.parts[part];
    // Replacement content comes before the padding, so min_length applies to it too; name_offsets
    // still describes the generated strings.
    if (tweak.content) image.contents[part] = *tweak.content;
    pad_to(image.contents[part], tweak.min_length, lib_seed + 200 + part);
  }

  // Block 0 holds the directory; every other block is placed by the shuffle.
  std::vector<BlockUnit> units;
  for (int part = 0; part < library_part_count; ++part) {
    uint32_t pieces = blocks_for_length(image.contents[part].size());
    for (uint32_t i = 0; i < pieces; ++i) units.push_back({part, UnitKind::content, i, 1, 0});
    units.push_back({part, UnitKind::list, 0, 1, 0});
    if (pieces > first_list_entries) {
      units.push_back({part, UnitKind::continuation, 0, continuation_blocks_for(pieces), 0});
    }
  }
  deterministic_shuffle(units, library.shuffle_seed);
  // Has to come before the numbering below, since it works by reordering units.
  force_out_of_order(units);

  uint32_t next_block = 1;
  for (auto& unit : units) {
    unit.first_block = next_block;
    next_block += unit.blocks;
  }
  // Block numbers are stored in 16 bits, so the last may be 65535; next_block is one past it.
  if (next_block > 65536) throw std::length_error("a .lib holds at most 65536 blocks");

  image.bytes = filler_bytes(static_cast<size_t>(next_block) * library_block_size, lib_seed);
  for (int part = 0; part < library_part_count; ++part) {
    image.block_lists[part].assign(blocks_for_length(image.contents[part].size()), 0);
  }
  for (const auto& unit : units) {
    auto block = static_cast<uint16_t>(unit.first_block);
    switch (unit.kind) {
      case UnitKind::content: {
        // Indexed by piece, not by place in the file, so the list reads in logical order whatever
        // the shuffle did.
        image.block_lists[unit.part][unit.index] = block;
        const Bytes& content = image.contents[unit.part];
        size_t from = static_cast<size_t>(unit.index) * library_block_size;
        size_t to = std::min(content.size(), from + library_block_size);
        std::copy(content.begin() + static_cast<std::ptrdiff_t>(from),
                  content.begin() + static_cast<std::ptrdiff_t>(to),
                  image.bytes.begin() + static_cast<std::ptrdiff_t>(block) * library_block_size);
        break;
      }
      case UnitKind::list:
        // The directory value for a list block is handled as a signed 16-bit number, so its limit
        // is half that of content blocks.
        if (unit.first_block > 32767) throw std::length_error("list block beyond 32767");
        image.list_blocks[unit.part] = block;
        break;
      case UnitKind::continuation:
        image.continuation_blocks[unit.part] = block;
        break;
    }
  }
  write_block_lists(image);
  write_directory(library, image);
  return image;
}

// Splits the offset into a piece and a byte within it: offset 2100 is byte 52 of piece 2, and if
// that piece lies in block 7 the result is 7 * 1024 + 52 = 7220. A part or piece that does not
// exist makes at() throw std::out_of_range.
uint64_t library_file_offset(const LibraryImage& image, int part, uint32_t offset) {
  uint16_t block = image.block_lists.at(static_cast<size_t>(part)).at(offset / library_block_size);
  return static_cast<uint64_t>(block) * library_block_size + offset % library_block_size;
}

std::vector<std::string> numbered_names(std::string_view prefix, size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 1; i <= count; ++i)
    names.push_back(std::string(prefix) + " " + std::to_string(i));
  return names;
}
