// The benchmark's own writer of a 15-part name library (".lib"): a directory
// block, then for each part its block list (with a continuation block when
// the part needs 512 blocks or more) and its data blocks of 1024 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int library_part_count = 15;
// More blocks than this would need a second continuation block, which the
// reader only accepts with two warnings; the generator refuses it instead.
inline constexpr uint32_t longest_part_blocks = 1023;

// The parts' logical bytes, in directory order (pointers, strings and index
// of Names, Sites, Events, Openings, Annotators).
using LibraryParts = std::array<std::vector<uint8_t>, library_part_count>;

// One group's three parts from its names (name k + 1 at index k): 25 unused
// bytes then one 32-bit offset per name; length-prefixed names back to back;
// and the name numbers as 16-bit words in byte order of the names. Every
// name must be at most 255 bytes long.
void build_name_group(const std::vector<std::string>& names, std::vector<uint8_t>& pointers,
                      std::vector<uint8_t>& strings, std::vector<uint8_t>& index);

// Blocks a part of `byte_length` bytes occupies; an empty part still has one.
uint32_t part_block_count(size_t byte_length);

// Lays out and writes the library. False with a reason when a part needs
// more than `longest_part_blocks` blocks or the file cannot be written.
bool write_library_file(const std::string& path, const LibraryParts& parts, std::string& error);
