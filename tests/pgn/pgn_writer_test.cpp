#include "pgn/pgn_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/file_bytes.h"

TEST(PgnOutput, EcoWords) {
  struct Case {
    uint16_t word;
    const char* text;  // nullptr: no ECO tag
  };
  const Case cases[] = {
      {0x2000, "A00"},    {0x4303, "B12/03"}, {0x7040, "C65"},
      {0x203F, "A00"},    {0x0000, nullptr},  {0x3900, nullptr},
      {0xC000, nullptr},  {0xE000, nullptr},  {0xA000 | (99 << 6) | 62, "E99/62"},
      {0x2001, "A00/01"},
  };
  for (const Case& c : cases) {
    char text[8] = {};
    bool has_tag = format_eco(c.word, text);
    EXPECT_EQ(has_tag, c.text != nullptr) << std::hex << c.word;
    if (c.text && has_tag) {
      EXPECT_STREQ(text, c.text) << std::hex << c.word;
    }
  }
}

TEST(PgnOutput, ResultTexts) {
  EXPECT_EQ(result_text(1), "1/2-1/2");
  EXPECT_EQ(result_text(2), "1-0");
  EXPECT_EQ(result_text(3), "0-1");
  EXPECT_EQ(result_text(4), "*");
  for (int16_t other : {0, 5, -1, 32767}) EXPECT_EQ(result_text(other), "*");
}

NameBuffer name_of(std::string_view bytes) {
  NameBuffer name;
  name.length = static_cast<uint8_t>(bytes.size());
  std::memcpy(name.text, bytes.data(), bytes.size());
  return name;
}

TEST(PgnOutput, TagValuesAreSafePgnStrings) {
  using namespace std::string_literals;
  EXPECT_EQ(tag_value_of(name_of("Kasparov, G.")), "Kasparov, G.");
  EXPECT_EQ(tag_value_of(name_of("")), "");
  // A zero byte ends the text; the rest of the length becomes left padding.
  EXPECT_EQ(tag_value_of(name_of("ab\0cd"s)), "   ab");
  EXPECT_EQ(tag_value_of(name_of("\0x"s)), "  ");
  EXPECT_EQ(tag_value_of(name_of(R"(say "hi" \o/)")), R"(say \"hi\" \\o/)");
  EXPECT_EQ(tag_value_of(name_of("a\nb\tc\x7f"
                                 "d\x1f")),
            "a b c d ");
  EXPECT_EQ(tag_value_of(name_of("M\xfcller \xe9")), "M\xfcller \xe9");  // high bytes unchanged
}

CharsetTable charset_table(const char* name) {
  CharsetTable table;
  EXPECT_TRUE(charset_table_named(name, table)) << name;
  return table;
}

// With a charset the upper bytes become UTF-8, and the rules for the others
// stay: the zero byte, the padding (to the stored length in bytes), the
// escapes and the blanks.
TEST(PgnOutput, TagValuesThroughACharset) {
  using namespace std::string_literals;
  const CharsetTable cp850 = charset_table("CP850");
  const CharsetTable cp1252 = charset_table("CP1252");
  std::string shades;  // the longest name's value: 255 characters of 3 bytes
  for (int i = 0; i < 255; ++i) shades += "░";
  struct Case {
    const CharsetTable& table;
    std::string bytes;
    std::string value;
  };
  const Case cases[] = {
      {cp850, "M\x81ller, J\x94rg", "Müller, Jörg"},
      {cp850, "\x8F\"x\\", "Å\\\"x\\\\"},
      {cp850, "\x81\x81\0ab"s, "   üü"},
      {cp850, "\x81\t\x7f\x1f\x9B", "ü   ø"},
      {cp850, std::string(255, '\xB0'), shades},
      {cp1252, "\x80 \x81 \x9D", "€ \uFFFD \uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tag_value_of(name_of(c.bytes), &c.table), c.value) << c.bytes;
  }
  // A table whose upper bytes stand for ASCII characters follows their rules.
  CharsetTable odd = cp850;
  odd.high[0x01] = Utf8Char{1, {'"'}};
  odd.high[0x02] = Utf8Char{1, {'\x01'}};
  odd.high[0x03] = Utf8Char{1, {'\0'}};
  EXPECT_EQ(tag_value_of(name_of("a\x81\x82\x83z"), &odd), "a\\\"  z");
}

// Names are copied 16 bytes at a time while no byte needs a change: an
// unusual byte in any piece, or a name whose last piece cannot be loaded
// whole, is made byte by byte with the same result.
// With a charset, a byte 0x80 to 0xFF is unusual too.
TEST(PgnOutput, LongTagValuesInPiecesOrByteByByte) {
  using namespace std::string_literals;
  const CharsetTable cp850 = charset_table("CP850");
  const std::string plain = "Tournament of the Northern Chess Union, Open";
  struct Case {
    const CharsetTable* table;
    std::string bytes;
    std::string value;
  };
  const Case cases[] = {
      {nullptr, plain, plain},
      {nullptr, std::string(16, 'x'), std::string(16, 'x')},
      {nullptr, std::string(32, 'y') + "\"", std::string(32, 'y') + "\\\""},
      {nullptr, std::string(20, 'z') + "\\z\t", std::string(20, 'z') + "\\\\z "},
      {nullptr, std::string(17, 'w') + "\0"s + "ab", "   " + std::string(17, 'w')},
      {nullptr, std::string(20, 'v') + "\x81", std::string(20, 'v') + "\x81"},
      {&cp850, plain, plain},
      {&cp850, std::string(16, 'x'), std::string(16, 'x')},
      {&cp850, std::string(20, 'v') + "\x81", std::string(20, 'v') + "ü"},
      {&cp850, "\x9A" + std::string(40, 'u'), "Ü" + std::string(40, 'u')},
  };
  for (const Case& c : cases) {
    for (size_t slack : {0, 15, 16}) {
      // Unusual bytes past the name change nothing.
      for (uint8_t past : {'"', '\x81'}) {
        std::vector<uint8_t> text(c.bytes.begin(), c.bytes.end());
        text.resize(c.bytes.size() + slack, past);
        char out[3 * 255 + 16];
        const char* end = write_tag_value(text.data(), c.bytes.size(), text.size(), out, c.table);
        EXPECT_EQ(std::string(out, static_cast<size_t>(end - out)), c.value)
            << c.bytes << " slack " << slack;
      }
    }
  }
}

