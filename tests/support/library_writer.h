// Builds a Tesmar name library (".lib") from name lists: 15 parts cut into
// 1024-byte blocks that lie out of order in the file, block lists in list
// blocks (with the continuation scheme for long parts), pointers and
// length-prefixed names, and the tweaks that damage or stretch any of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_strings.h"

enum class NameGroup { names, sites, events, openings, annotators };
inline constexpr int library_part_count = 15;
inline constexpr uint32_t library_block_size = 1024;

// Part numbers (0-based, directory order) of a group's three parts.
constexpr int pointers_part_of(NameGroup group) { return 3 * static_cast<int>(group); }
constexpr int strings_part_of(NameGroup group) { return 3 * static_cast<int>(group) + 1; }
constexpr int index_part_of(NameGroup group) { return 3 * static_cast<int>(group) + 2; }

// Per-part departures from the generated library.
struct PartTweak {
  std::optional<uint32_t> byte_length;  // directory value instead of the real length
  std::optional<int16_t> list_block;    // directory value instead of the real first list block
  std::optional<Bytes> content;         // the part's bytes instead of the generated ones
  uint32_t min_length = 0;              // filler appended up to this length (for long parts)
};

// Puts name `number` of a group at the first logical offset of its strings
// part that is at least `min_offset`, not before the previous name's end, and
// `block_offset` bytes into its block; filler fills the gap.
struct NamePlacement {
  NameGroup group = NameGroup::names;
  uint16_t number = 1;
  uint16_t block_offset = 0;  // 0..1023
  uint32_t min_offset = 0;
};

// Stores `value` as the pointer of `number` (which must exist in the list).
struct PointerOverride {
  NameGroup group = NameGroup::names;
  uint16_t number = 1;
  uint32_t value = 0;
};

// The library's names: number n of a group is element n - 1 of its list.
struct FixtureLibrary {
  std::vector<std::string> players, sites, events, openings, annotators;
  int16_t part_count = 15;  // written at offset 260; 15 descriptors follow regardless
  std::array<PartTweak, library_part_count> parts{};
  std::vector<NamePlacement> placements;
  std::vector<PointerOverride> pointer_overrides;
  uint32_t shuffle_seed = 1996;  // the order of the blocks in the file
};

const std::vector<std::string>& group_names(const FixtureLibrary& library, NameGroup group);

// The ".lib" as built, with where everything went, so tests can state the
// expected block lists or damage a chosen spot of the file.
struct LibraryImage {
  Bytes bytes;
  std::array<Bytes, library_part_count> contents;  // each part's logical bytes
  // The block of each 1024-byte piece of each part, in part order, as many
  // as the content needs (a `byte_length` tweak does not change them).
  std::array<std::vector<uint16_t>, library_part_count> block_lists;
  std::array<uint16_t, library_part_count> list_blocks{};
  std::array<uint16_t, library_part_count> continuation_blocks{};  // 0: none
  std::array<std::vector<uint32_t>, 5> name_offsets;  // [group][n - 1]: offset in its strings part
};

LibraryImage build_name_library(const FixtureLibrary& library);
// The file offset of logical byte `offset` of `part`.
uint64_t library_file_offset(const LibraryImage& image, int part, uint32_t offset);

// "<prefix> 1", "<prefix> 2", ...: a list of distinct names.
std::vector<std::string> numbered_names(std::string_view prefix, size_t count);
