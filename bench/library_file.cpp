/*
 * Packs names into byte parts and lays fifteen parts out in blocks of 1024 bytes.
 * `build_name_group` makes the three parts of one group. `write_library_file` first gives every
 * part its block numbers and checks the limits, then fills an image of the whole file in memory
 * from those placements and writes it in one go. The output file is therefore not opened until the
 * layout is known to fit.
 */
#include "library_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <numeric>

#include "little_endian.h"

namespace {

constexpr size_t block_size = 1024;
constexpr size_t part_count_offset = 260;
// Fifteen descriptors end at byte 260 + 2 + 15 x 23 = 607, inside the directory block.
constexpr size_t descriptor_size = 23;
constexpr size_t pointers_unused_bytes = 25;
// Entries 0..510 stand in the first list block; entry 511 links to the next.
constexpr uint32_t entries_before_link = 511;
// List block numbers are read as signed 16-bit values.
constexpr uint32_t last_list_block = 32767;

// Where one part lies in the file, in block numbers that count the directory as 0.
struct PartPlacement {
  uint16_t list_block = 0;
  uint16_t continuation_block = 0;  // 0 when the part fits one list block
  uint16_t first_data_block = 0;
  uint32_t block_count = 0;
};

void put_block_list(std::vector<uint8_t>& file, const PartPlacement& place) {
  uint8_t* list = &file[place.list_block * block_size];
  for (uint32_t entry = 0; entry < place.block_count; ++entry) {
    const uint16_t block = static_cast<uint16_t>(place.first_data_block + entry);
    // Slot 511 of the list block holds the link, so entry 511 moves to word 0 of the continuation
    // block. That block has room for 512 entries, hence the limit of 511 + 512 = 1023 blocks.
    if (place.continuation_block != 0 && entry >= entries_before_link) {
      store_u16(&file[place.continuation_block * block_size + 2 * (entry - entries_before_link)],
                block);
    } else {
      store_u16(list + 2 * entry, block);
    }
  }
  if (place.continuation_block != 0) {
    store_u16(list + 2 * entries_before_link, place.continuation_block);
  }
}

}  // namespace

uint32_t part_block_count(size_t byte_length) {
  // 1024 bytes take one block and 1025 take two. Zero is handled apart because `byte_length - 1`
  // would wrap.
  return byte_length == 0 ? 1 : static_cast<uint32_t>((byte_length - 1) / block_size + 1);
}

void build_name_group(const std::vector<std::string>& names, std::vector<uint8_t>& pointers,
                      std::vector<uint8_t>& strings, std::vector<uint8_t>& index) {
  pointers.assign(pointers_unused_bytes + 4 * names.size(), 0);
  strings.clear();
  for (size_t k = 0; k < names.size(); ++k) {
    // The offset is taken before the length byte is added, so it points at that byte: "Abc" and
    // "De" get offsets 0 and 4.
    store_u32(&pointers[pointers_unused_bytes + 4 * k], static_cast<uint32_t>(strings.size()));
    strings.push_back(static_cast<uint8_t>(names[k].size()));
    strings.insert(strings.end(), names[k].begin(), names[k].end());
  }
  std::vector<uint32_t> order(names.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  // Strings compare as unsigned bytes, which puts Latin-1 letters after all ASCII ones; equal
  // names stay in number order.
  std::stable_sort(order.begin(), order.end(),
                   [&names](uint32_t a, uint32_t b) { return names[a] < names[b]; });
  index.assign(2 * names.size(), 0);
  for (size_t k = 0; k < order.size(); ++k) {
    // Name numbers start at 1 and must fit 16 bits, so a group can have at most 65,535 names.
    store_u16(&index[2 * k], static_cast<uint16_t>(order[k] + 1));
  }
}

bool write_library_file(const std::string& path, const LibraryParts& parts, std::string& error) {
  // Block 0 is the directory; each part follows with its list block, its
  // continuation block if any, then its data blocks in order.
  std::array<PartPlacement, library_part_count> places{};
  uint32_t next_block = 1;
  for (int i = 0; i < library_part_count; ++i) {
    PartPlacement& place = places[i];
    place.block_count = part_block_count(parts[i].size());
    // The player strings come closest: 60,000 names of at most 15 bytes plus a length byte need no
    // more than 938 blocks.
    if (place.block_count > longest_part_blocks) {
      error = "library part " + std::to_string(i + 1) + " needs " +
              std::to_string(place.block_count) + " blocks, more than " +
              std::to_string(longest_part_blocks);
      return false;
    }
    place.list_block = static_cast<uint16_t>(next_block++);
    if (place.block_count > entries_before_link) {
      place.continuation_block = static_cast<uint16_t>(next_block++);
    }
    place.first_data_block = static_cast<uint16_t>(next_block);
    next_block += place.block_count;
    if (next_block > last_list_block) {
      error = "name library too large";
      return false;
    }
  }

  // The zero fill supplies the padding after each part's last block, the unused list entries and
  // the descriptor bytes not set below.
  std::vector<uint8_t> file(next_block * block_size, 0);
  store_u16(&file[part_count_offset], library_part_count);
  for (int i = 0; i < library_part_count; ++i) {
    uint8_t* descriptor = &file[part_count_offset + 2 + descriptor_size * i];
    // The exact length in bytes, which tells a part's data from the padding of its last block.
    store_u32(descriptor, static_cast<uint32_t>(parts[i].size()));
    store_u16(descriptor + 4, places[i].list_block);
    put_block_list(file, places[i]);
    std::copy(parts[i].begin(), parts[i].end(),
              file.begin() + static_cast<std::ptrdiff_t>(places[i].first_data_block * block_size));
  }

  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // `fclose` comes first in the test so that the file is closed even after a short write.
  if (std::fclose(out) != 0 || !written) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}
