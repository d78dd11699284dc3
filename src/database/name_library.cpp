#include "database/name_library.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/byte_order.h"
#include "common/process_exit.h"

namespace {

constexpr uint32_t block_size = 1024;
constexpr int directory_offset = 260;
constexpr int descriptor_size = 23;
// A pointers part's first pointer, that of name number 1, is at this byte.
constexpr uint32_t first_pointer_offset = 25;

constexpr const char* part_names[part_count] = {
    "Pointers to Names",      "Names",      "Index of Names",
    "Pointers to Sites",      "Sites",      "Index of Sites",
    "Pointers to Events",     "Events",     "Index of Events",
    "Pointers to Openings",   "Openings",   "Index of Openings",
    "Pointers to Annotators", "Annotators", "Index of Annotators",
};

// Entries a part of `byte_length` bytes needs; a length of 0 still takes one.
uint64_t block_count(uint32_t byte_length) {
  return byte_length == 0 ? 1 : (static_cast<uint64_t>(byte_length) - 1) / block_size + 1;
}

// Appends `count` block numbers read at the file's position. The list grows
// as the bytes arrive, so a damaged length cannot make it allocate for
// entries the file does not hold.
void append_entries(InputFile& lib, const std::string& lib_path, BlockList& list,
                    uint64_t count) {
  uint8_t raw[8192];
  while (count > 0) {
    size_t chunk = count < sizeof raw / 2 ? static_cast<size_t>(count) : sizeof raw / 2;
    if (lib.read(raw, chunk * 2) != chunk * 2) fail_read(lib_path);
    for (size_t i = 0; i < chunk; ++i) list.push_back(load_u16le(raw + i * 2));
    count -= chunk;
  }
}

void load_block_list(InputFile& lib, const std::string& lib_path, int part,
                     const PartDescriptor& descriptor, BlockList& list, OutputFile& console) {
  uint64_t count = block_count(descriptor.byte_length);
  list.clear();
  if (!lib.seek(static_cast<int64_t>(descriptor.list_block) * block_size)) fail_read(lib_path);
  if (count < 512) {
    append_entries(lib, lib_path, list, count);
    return;
  }
  if (count > 1023) {
    console.put("\nA .lib file part with \"");
    console.put(part_names[part]);
    console.put("\" is too long - ");
    console.put_unsigned(descriptor.byte_length);
    console.put(" bytes\nLast \"");
    console.put(part_names[part / 3 * 3 + 1]);
    console.put("\" in the .lib file can be wrong or unreadable\n");
  }
  // Entries 0..510, then entry 511 links to the block holding the rest.
  append_entries(lib, lib_path, list, 512);
  uint16_t continuation = list[511];
  list.pop_back();
  if (!lib.seek(static_cast<int64_t>(continuation) * block_size)) fail_read(lib_path);
  append_entries(lib, lib_path, list, count - 511);
}

// Seeks to logical byte `offset` of a part; false when it lies outside the list.
bool seek_part(InputFile& lib, const BlockList& part, uint32_t offset) {
  uint32_t index = offset / block_size;
  if (index >= part.size()) return false;
  return lib.seek(static_cast<int64_t>(part[index]) * block_size + offset % block_size);
}

// Reads `count` bytes of a part from logical byte `offset`, crossing at most
// one block boundary.
void read_part(InputFile& lib, const std::string& lib_path, const BlockList& part,
               uint32_t offset, uint8_t* out, uint32_t count) {
  uint32_t in_block = block_size - offset % block_size;
  uint32_t first = count < in_block ? count : in_block;
  if (first > 0 && (!seek_part(lib, part, offset) || lib.read(out, first) != first)) {
    fail_read(lib_path);
  }
  if (first == count) return;
  uint32_t rest = count - first;
  if (!seek_part(lib, part, (offset / block_size + 1) * block_size) ||
      lib.read(out + first, rest) != rest) {
    fail_read(lib_path);
  }
}

// `count` bytes (1 to 255) of a part from logical byte `offset`: in place
// when they lie in one block that the buffer holds, else read into `spare`,
// which has room for `spare_size` bytes, at least `count`. Inlined: with
// the count and the spare buffer known at each call, little is left of it.
[[gnu::always_inline]] inline const uint8_t* part_bytes(InputFile& lib, const std::string& lib_path,
                                                        const BlockList& part, uint32_t offset,
                                                        uint32_t count, uint8_t* spare,
                                                        size_t spare_size, size_t& readable) {
  if (count <= block_size - offset % block_size) {
    const uint32_t index = offset / block_size;
    if (index < part.size()) {
      const uint64_t at = static_cast<uint64_t>(part[index]) * block_size + offset % block_size;
      if (const uint8_t* bytes = lib.view_at(at, count, readable)) return bytes;
    }
    if (!seek_part(lib, part, offset)) fail_read(lib_path);
    if (lib.read(spare, count) != count) fail_read(lib_path);
  } else {
    read_part(lib, lib_path, part, offset, spare, count);
  }
  readable = spare_size;
  return spare;
}

}  // namespace

void load_name_library(InputFile& lib, const std::string& lib_path, NameLibrary& library,
                       OutputFile& console) {
  uint8_t count_bytes[2];
  if (!lib.seek(directory_offset) || lib.read(count_bytes, 2) != 2) fail_read(lib_path);
  int16_t count = load_i16le(count_bytes);
  if (count != part_count) {
    stop_run("\nNumber of indices = " + std::to_string(count) + "\n");
  }
  uint8_t directory[part_count * descriptor_size];
  if (lib.read(directory, sizeof directory) != sizeof directory) fail_read(lib_path);
  for (int part = 0; part < part_count; ++part) {
    const uint8_t* entry = directory + part * descriptor_size;
    PartDescriptor descriptor{load_u32le(entry), load_i16le(entry + 4)};
    library.byte_lengths[part] = descriptor.byte_length;
    try {
      load_block_list(lib, lib_path, part, descriptor, library.block_lists[part], console);
    } catch (const std::bad_alloc&) {
      stop_run("\nNot enough memory for " + std::to_string(part + 1) + "-th list\n");
    }
  }
}

NameText find_name(InputFile& lib, const std::string& lib_path, const NameLibrary& library,
                   uint16_t number, LibraryPart pointers_part, LibraryPart strings_part,
                   NameBuffer& spare) {
  static constexpr uint8_t unknown_name[16] = {'?'};
  if (number == 0) return {unknown_name, 1, sizeof unknown_name};
  const BlockList& pointers = library.block_lists[pointers_part];
  const BlockList& strings = library.block_lists[strings_part];
  uint32_t pointer_offset = 4 * (static_cast<uint32_t>(number) - 1) + first_pointer_offset;
  size_t readable = 0;
  uint8_t pointer_bytes[4];
  const uint8_t* pointer = part_bytes(lib, lib_path, pointers, pointer_offset, 4, pointer_bytes,
                                      sizeof pointer_bytes, readable);
  uint32_t name_offset = load_u32le(pointer);
  const uint8_t length =
      *part_bytes(lib, lib_path, strings, name_offset, 1, &spare.length, 1, readable);
  if (length == 0) return {spare.text, 0, sizeof spare.text};
  // The text starts right after the length byte, which may be a block's last.
  uint32_t text_offset = name_offset + 1;
  if (text_offset == 0) fail_read(lib_path);  // the offset wrapped past 2^32
  // A text in the same block as its length byte starts where the file's
  // position now is: the seek to it would go nowhere else.
  const uint32_t in_block = text_offset % block_size;
  if (in_block != 0 && length <= block_size - in_block) {
    if (const uint8_t* text = lib.view(length, readable)) return {text, length, readable};
  }
  const uint8_t* text = part_bytes(lib, lib_path, strings, text_offset, length, spare.text,
                                   sizeof spare.text, readable);
  return {text, length, readable};
}

void lookup_name(InputFile& lib, const std::string& lib_path, const NameLibrary& library,
                 uint16_t number, LibraryPart pointers_part, LibraryPart strings_part,
                 NameBuffer& name) {
  const NameText found =
      find_name(lib, lib_path, library, number, pointers_part, strings_part, name);
  name.length = found.length;
  if (found.text != name.text) std::memcpy(name.text, found.text, found.length);
}

uint16_t name_count(const NameLibrary& library, LibraryPart pointers_part) {
  const uint32_t length = library.byte_lengths[pointers_part];
  if (length < first_pointer_offset) return 0;
  return static_cast<uint16_t>(std::min<uint32_t>((length - first_pointer_offset) / 4, 0xFFFF));
}

bool read_name_quietly(InputFile& lib, const NameLibrary& library, uint16_t number,
                       LibraryPart pointers_part, LibraryPart strings_part, NameBuffer& name) {
  // The lookup itself, with its failure caught: a name read so can never
  // differ from the one a game looks up.
  try {
    lookup_name(lib, std::string(), library, number, pointers_part, strings_part, name);
    return true;
  } catch (const ProcessExit&) {
    return false;
  }
}
