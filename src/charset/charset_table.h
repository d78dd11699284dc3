// The characters of a single-byte charset in UTF-8, one table entry for each
// byte 0x80 to 0xFF, so that names are converted byte by byte. The program
// carries the tables of the code pages that chess databases were typed in
// (builtin_charsets.h); a build with iconv asks it for any other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One character in UTF-8, 4 bytes: 0 length (1 to 3), 1..3 its bytes. Every
// character of a single-byte charset lies in the Basic Multilingual Plane.
struct Utf8Char {
  uint8_t length = 0;
  char bytes[3] = {};
};

// The bytes 0x00 to 0x7F are ASCII in every charset the table is built for,
// so only the upper half is kept; a byte the charset gives no character
// stands for U+FFFD.
struct CharsetTable {
  std::array<Utf8Char, 128> high;
};

inline const Utf8Char& utf8_of(const CharsetTable& table, uint8_t byte) {
  return table.high[byte & 0x7F];
}

constexpr Utf8Char utf8_of_code_point(uint16_t point) {
  const auto byte = [](unsigned value) { return static_cast<char>(static_cast<uint8_t>(value)); };
  if (point < 0x80) return {1, {byte(point), 0, 0}};
  if (point < 0x800) return {2, {byte(0xC0 | point >> 6), byte(0x80 | (point & 0x3F)), 0}};
  const char lead = byte(0xE0 | point >> 12);
  return {3, {lead, byte(0x80 | (point >> 6 & 0x3F)), byte(0x80 | (point & 0x3F))}};
}

// The table of the characters of the bytes 0x80 to 0xFF, by code point, at
// compile time.
constexpr CharsetTable charset_table_of(const std::array<uint16_t, 128>& code_points) {
  CharsetTable table;
  for (size_t i = 0; i < table.high.size(); ++i) {
    table.high[i] = utf8_of_code_point(code_points[i]);
  }
  return table;
}

// The program's own table of the code page `name`, in any case of any
// spelling that glibc's iconv lists for it ("CP850", "ibm850", "850",
// "latin1"); nullptr for a name outside the list.
const CharsetTable* builtin_charset_table(std::string_view name);

// The table of `name`: the program's own, or else, in a build with iconv,
// the one iconv gives (see platform_charset.h). False when neither knows
// the name as a single-byte charset that is ASCII on 0x00 to 0x7F.
bool charset_table_named(const std::string& name, CharsetTable& table);
