// Little-endian integers as every Tesmar file stores them.
#pragma once

#include <cstdint>

// Integers are built and split with byte shifts, so neither the host's byte order nor the
// pointer's alignment matters; the caller provides the two or four bytes.
inline uint16_t load_u16le(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t load_i16le(const uint8_t* p) {
  return static_cast<int16_t>(load_u16le(p));
}
inline uint32_t load_u32le(const uint8_t* p) {
  // Each byte is widened before its shift: as an int, p[3] << 24 could reach the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void store_u16le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_u32le(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
