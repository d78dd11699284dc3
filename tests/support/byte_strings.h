// Byte strings for fixtures: the content of a database member, a score or a
// capture list, and the few ways tests build them. Stand-in bytes for what a
// file carries but the program does not interpret come from `filler_bytes`,
// so every fixture is the same from run to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes to_bytes(std::string_view text);
// `count` deterministic bytes; a different `seed` gives a different pattern,
// so a copy of the wrong file or the wrong stretch of a file shows.
Bytes filler_bytes(size_t count, uint32_t seed);

void append_u16le(Bytes& out, uint16_t value);
void append_u32le(Bytes& out, uint32_t value);
void store_u16le_at(Bytes& out, size_t offset, uint16_t value);
void store_u32le_at(Bytes& out, size_t offset, uint32_t value);
uint32_t load_u32le_at(const Bytes& in, size_t offset);
