#include "charset/charset_table.h"

#include <gtest/gtest.h>

#include <string>

#include "table_text.h"

namespace {

// Gives 128 bytes in rising order. The counter must be wider than a byte: a uint8_t would wrap
// from 0xFF to 0 and the loop would not end.
std::string all_upper_bytes() {
  std::string bytes;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

}  // namespace

TEST(CharsetTable, NamesInTheCodePagesOfTheirMachines) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"CP437", "M\x81ller, J\x94rg", "Müller, Jörg"},
      {"CP437", "\x8E\x99\x9A \xE1 \xC9\xCD\xBB \xB0", "ÄÖÜ ß ╔═╗ ░"},
      {"CP850", "\x8Flborg \x9B \xD5 \xB7", "Ålborg ø ı À"},
      {"CP852", "\x9D\xA2\x64\xAB \xACi\xA7m\xA0r", "Łódź Čižmár"},
      {"CP866", "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1", "Привет Ёё"},
      {"KOI8-R", "\xE4\xD7\xCF\xD2\xCB\xCF\xD7\xC9\xDE", "Дворкович"},
      {"CP1252", "\x8Cuvre \x96 \x80 \x8A\x9E\x9F", "Œuvre – € ŠžŸ"},
      {"ISO-8859-1", "Mart\xEDnez \xA9", "Martínez ©"},
  };
  for (const Case& c : cases) {
    CharsetTable table;
    ASSERT_TRUE(charset_table_named(c.charset, table)) << c.charset;
    EXPECT_EQ(to_utf8(table, c.bytes), c.text) << c.charset;
  }
}

TEST(CharsetTable, EveryUpperByteOfCp850) {
  const std::string cp850 =
      "ÇüéâäàåçêëèïîìÄÅ"             // 80
      "ÉæÆôöòûùÿÖÜø£Ø×ƒ"             // 90
      "áíóúñÑªº¿®¬½¼¡«»"             // A0
      "░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"             // B0
      "└┴┬├─┼ãÃ╚╔╩╦╠═╬¤"             // C0
      "ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"             // D0
      "ÓßÔÒõÕµþÞÚÛÙýÝ¯´"             // E0
      "\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0";  // F0: soft hyphen ... no-break space
  CharsetTable table;
  ASSERT_TRUE(charset_table_named("CP850", table));
  EXPECT_EQ(to_utf8(table, all_upper_bytes()), cp850);
}

// Bytes that the charset leaves without a character stand for U+FFFD.
TEST(CharsetTable, UnmappedBytesBecomeTheReplacementCharacter) {
  CharsetTable table;
  ASSERT_TRUE(charset_table_named("CP1252", table));
  for (uint8_t byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    const Utf8Char& utf8 = utf8_of(table, byte);
    EXPECT_EQ(std::string(utf8.bytes, utf8.length), "\uFFFD") << int{byte};
  }
  EXPECT_EQ(to_utf8(table, "\x80\x81\x82"), "€\uFFFD‚");
}

// Any spelling gives the same table.
TEST(CharsetTable, SpellingsOfOneCharset) {
  CharsetTable cp850, ibm850, cp1252, lower_cp1252;
  ASSERT_TRUE(charset_table_named("CP850", cp850));
  ASSERT_TRUE(charset_table_named("IBM850", ibm850));
  ASSERT_TRUE(charset_table_named("CP1252", cp1252));
  ASSERT_TRUE(charset_table_named("cp1252", lower_cp1252));
  EXPECT_EQ(to_utf8(cp850, all_upper_bytes()), to_utf8(ibm850, all_upper_bytes()));
  EXPECT_EQ(to_utf8(cp1252, all_upper_bytes()), to_utf8(lower_cp1252, all_upper_bytes()));
}

// Unknown names, and charsets that are multi-byte, stateful or not ASCII
// below 0x80 (CP864's 0x25 is not '%'), are refused.
TEST(CharsetTable, RefusedCharsets) {
  for (const char* name :
       {"", "NO-SUCH-CHARSET", "CP99999", "UTF-8", "UTF-16", "UTF-16LE", "UCS-4", "UTF-7",
        "SHIFT_JIS", "EUC-JP", "GB18030", "ISO-2022-JP", "IBM037", "CP864", "IBM864"}) {
    CharsetTable table;
    EXPECT_FALSE(charset_table_named(name, table)) << name;
  }
}
