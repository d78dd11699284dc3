// The charsets beyond the program's own tables, from the C library's iconv:
// each byte converted alone, once, into a table.
#include "charset/platform_charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

constexpr Utf8Char replacement_char{3, {'\xEF', '\xBF', '\xBD'}};  // U+FFFD

enum class ByteResult {
  character,     // the byte is one character: in `utf8`
  no_character,  // the charset defines none for the byte
  refused,       // anything else: not a single-byte charset
};

// The UTF-8 length that a character's first byte announces; 0 for a
// continuation byte or a lead byte of a character beyond the Basic
// Multilingual Plane, which no table entry holds.
size_t announced_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  return 0;
}

// Converts `byte` alone, from the converter's initial state. What the
// converter holds back (some keep a character back in case the next one
// combines with it) is flushed, and the state is reset for the next byte.
ByteResult convert_byte(iconv_t converter, uint8_t byte, Utf8Char& utf8) {
  char input[1] = {static_cast<char>(byte)};
  char* in = input;
  size_t in_left = sizeof input;
  char output[16];
  char* out = output;
  size_t out_left = sizeof output;
  const size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
  const int error = errno;
  const size_t flushed = iconv(converter, nullptr, nullptr, &out, &out_left);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (converted == static_cast<size_t>(-1)) {
    // EINVAL is an incomplete sequence: a lead byte of a multi-byte
    // charset, or the start of a shift sequence.
    return error == EILSEQ ? ByteResult::no_character : ByteResult::refused;
  }
  const size_t length = static_cast<size_t>(out - output);
  if (flushed == static_cast<size_t>(-1) || in_left != 0 || length == 0 ||
      announced_length(static_cast<uint8_t>(output[0])) != length) {
    return ByteResult::refused;
  }
  utf8.length = static_cast<uint8_t>(length);
  std::memcpy(utf8.bytes, output, length);
  return ByteResult::character;
}

// Whether `byte`, which must stand for itself, does.
bool converts_to_itself(iconv_t converter, uint8_t byte) {
  Utf8Char utf8;
  return convert_byte(converter, byte, utf8) == ByteResult::character && utf8.length == 1 &&
         static_cast<uint8_t>(utf8.bytes[0]) == byte;
}

bool fill_table(iconv_t converter, CharsetTable& table) {
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    if (!converts_to_itself(converter, static_cast<uint8_t>(byte))) return false;
  }
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    Utf8Char& entry = table.high[byte - 0x80];
    entry = Utf8Char{};
    switch (convert_byte(converter, static_cast<uint8_t>(byte), entry)) {
      case ByteResult::character:
        break;
      case ByteResult::no_character:
        entry = replacement_char;
        break;
      case ByteResult::refused:
        return false;
    }
  }
  return true;
}

}  // namespace

bool platform_charset_table(const std::string& name, CharsetTable& table) {
  if (name.empty()) return false;  // iconv would take the locale's charset
  iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  const bool single_byte = fill_table(converter, table);
  iconv_close(converter);
  return single_byte;
}
