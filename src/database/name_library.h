// The name library (".lib"): a directory of 15 parts, each a byte stream
// stored in 1024-byte blocks listed in block lists. Headers carry name
// numbers; `lookup_name` turns a number into its length-prefixed name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "database/input_file.h"
#include "database/output_file.h"

// One directory entry, 23 bytes: 0 byte_length (u32), 4 list_block (i16),
// 6..22 not interpreted.
struct PartDescriptor {
  uint32_t byte_length = 0;
  int16_t list_block = 0;
};

using BlockList = std::vector<uint16_t>;

enum LibraryPart : int {
  pointers_to_names = 0,
  names = 1,
  pointers_to_sites = 3,
  sites = 4,
  pointers_to_events = 6,
  events = 7,
  part_count = 15,
};

// A looked-up name: length byte and up to 255 characters.
struct NameBuffer {
  uint8_t length = 0;
  uint8_t text[255] = {};
};

struct NameLibrary {
  std::array<BlockList, part_count> block_lists;
  std::array<uint32_t, part_count> byte_lengths{};  // as the directory gives them
};

// Reads the directory and the 15 block lists from the open ".lib"; warnings
// go to `console`. Ends the run on any failure.
void load_name_library(InputFile& lib, const std::string& lib_path, NameLibrary& library,
                       OutputFile& console);

// Looks up `number` through a group's pointers part and strings part into
// `name`. Number 0 is "?". Ends the run with a read error of the ".lib" on a
// failed seek or read, or when the pointer or the name would lie outside the
// part's block list.
void lookup_name(InputFile& lib, const std::string& lib_path, const NameLibrary& library,
                 uint16_t number, LibraryPart pointers_part, LibraryPart strings_part,
                 NameBuffer& name);

// A looked-up name's bytes where they lie: in place in the library's buffer,
// or copied into the caller's spare buffer. `readable` bytes (at least
// `length`) may be loaded from `text` on, so that the name can be read in
// pieces larger than itself.
struct NameText {
  const uint8_t* text;
  uint8_t length;
  size_t readable;
};

// The same lookup as `lookup_name`, with the same failures, without copying
// a name that lies whole in the library's buffer.
NameText find_name(InputFile& lib, const std::string& lib_path, const NameLibrary& library,
                   uint16_t number, LibraryPart pointers_part, LibraryPart strings_part,
                   NameBuffer& spare);

// The numbers a group's pointers part has pointers for: 1 to this count.
uint16_t name_count(const NameLibrary& library, LibraryPart pointers_part);

// The same lookup as `lookup_name` for a reader that can do without the
// name: false, with the run going on, where `lookup_name` would end it.
bool read_name_quietly(InputFile& lib, const NameLibrary& library, uint16_t number,
                       LibraryPart pointers_part, LibraryPart strings_part, NameBuffer& name);
