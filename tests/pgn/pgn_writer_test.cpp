#include "pgn/pgn_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/file_bytes.h"

TEST(PgnWriter, EcoWords) {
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

TEST(PgnWriter, ResultTexts) {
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

TEST(PgnWriter, TagValuesAreSafePgnStrings) {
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

// Names are copied 16 bytes at a time while no byte needs a change: an
// unusual byte in any piece, or a name whose last piece cannot be loaded
// whole, is made byte by byte with the same result.
TEST(PgnWriter, LongTagValuesInPiecesOrByteByByte) {
  using namespace std::string_literals;
  const std::string plain = "Tournament of the Northern Chess Union, Open";
  const std::pair<std::string, std::string> cases[] = {
      {plain, plain},
      {std::string(16, 'x'), std::string(16, 'x')},
      {std::string(32, 'y') + "\"", std::string(32, 'y') + "\\\""},
      {std::string(20, 'z') + "\\z\t", std::string(20, 'z') + "\\\\z "},
      {std::string(17, 'w') + "\0"s + "ab", "   " + std::string(17, 'w')},
  };
  for (const auto& [bytes, value] : cases) {
    for (size_t slack : {0, 15, 16}) {
      std::vector<uint8_t> text(bytes.begin(), bytes.end());
      text.resize(bytes.size() + slack, '"');  // unusual bytes past the name change nothing
      char out[2 * 255 + 16];
      const char* end = write_tag_value(text.data(), bytes.size(), text.size(), out);
      EXPECT_EQ(std::string(out, static_cast<size_t>(end - out)), value)
          << bytes << " slack " << slack;
    }
  }
}

// Move numbers 1 to 999 come from a table, larger ones are formatted: both
// must give the same layout, the line break before every eighth half-move
// included.
TEST(PgnWriter, MovePrefixesOnBothSidesOfTheNumberTable) {
  const std::string path = ::testing::TempDir() + "move_prefixes.pgn";
  PgnWriter pgn;
  ASSERT_TRUE(pgn.file.create(path));
  MovetextWriter text = reserve_movetext(pgn);
  for (int32_t index : {0, 1, 2, 8, 18, 1996, 1997, 1998, 2000, 65532}) {
    write_move_prefix(text, index);
  }
  commit_movetext(text);
  ASSERT_TRUE(pgn.file.close());
  const Bytes written = read_file_bytes(path);
  EXPECT_EQ(std::string(written.begin(), written.end()), "\n1.2.\n5.10.999.1000.\n1001.32767.");
}
