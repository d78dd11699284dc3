/*
 * Builds and patches byte fixtures: the append functions grow a buffer, while the store and load
 * functions work on bytes it already has and throw if the field would run past the end.
 */
#include "support/byte_strings.h"

#include <stdexcept>

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes filler_bytes(size_t count, uint32_t seed) {
  // A small linear congruential sequence: cheap, and no short period shows
  // within the few kilobytes a fixture member holds.
  Bytes out(count);
  // The multiplier is odd, so different seeds always start from different states.
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a sequence repeat quickly; the lowest
    // merely alternates.
    out[i] = static_cast<uint8_t>(state >> 24);
  }
  return out;
}

void append_u16le(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void append_u32le(Bytes& out, uint32_t value) {
  // Low byte first: 0x12345678 is appended as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void store_u16le_at(Bytes& out, size_t offset, uint16_t value) {
  if (offset + 2 > out.size()) throw std::out_of_range("store_u16le_at past the end");
  out[offset] = static_cast<uint8_t>(value);
  out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void store_u32le_at(Bytes& out, size_t offset, uint32_t value) {
  if (offset + 4 > out.size()) throw std::out_of_range("store_u32le_at past the end");
  for (size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t load_u32le_at(const Bytes& in, size_t offset) {
  if (offset + 4 > in.size()) throw std::out_of_range("load_u32le_at past the end");
  uint32_t value = 0;
  // Widened before the shift, since a byte of 0x80 or more moved up 24 places would not fit a
  // signed int.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
  return value;
}
