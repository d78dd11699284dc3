// Bytes read through a charset table as the PGN writer reads a name: ASCII
// as it is, each upper-half byte as its UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

#include "charset/charset_table.h"

inline std::string to_utf8(const CharsetTable& table, const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      const Utf8Char& utf8 = utf8_of(table, byte);
      text.append(utf8.bytes, utf8.length);
    }
  }
  return text;
}
