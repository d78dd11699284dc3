// The characters of a single-byte charset in UTF-8, one table entry for each
// byte 0x80 to 0xFF, built once with the C library's iconv so that names can
// be converted byte by byte without calling it again.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

// Fills `table` for the charset `name`, in any spelling iconv accepts
// ("CP850", "IBM850", "cp1252"). False when iconv does not know the name,
// or when the charset is not a single-byte one that agrees with ASCII on
// 0x00 to 0x7F (a multi-byte or stateful charset, EBCDIC, UTF-16...).
bool build_charset_table(const std::string& name, CharsetTable& table);
