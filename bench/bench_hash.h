// The benchmark database's only source of variety: a stateless 64-bit mix of
// (item, field), so every game and name is a pure function of its number and
// the output is the same however it is streamed.
#pragma once

#include <cstdint>

inline uint64_t mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A value for one field of one item; different fields of an item are unrelated.
inline uint64_t field_hash(uint64_t item, uint32_t field) {
  return mix64(item * 0x100000001B3ull + field);
}
