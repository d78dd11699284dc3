// The program's own code page tables held to the C library's iconv, which
// they were generated from: byte for byte, U+FFFD included, under every name.
#include "charset/builtin_charsets.h"

#include <gtest/gtest.h>

#include <string>

#include "charset/platform_charset.h"

namespace {

std::string lower_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The first upper-half byte whose entries differ, or "" when none does.
std::string first_difference(const CharsetTable& ours, const CharsetTable& iconvs) {
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const Utf8Char& a = utf8_of(ours, static_cast<uint8_t>(byte));
    const Utf8Char& b = utf8_of(iconvs, static_cast<uint8_t>(byte));
    if (std::string(a.bytes, a.length) != std::string(b.bytes, b.length)) {
      return "byte " + std::to_string(byte);
    }
  }
  return "";
}

}  // namespace

TEST(BuiltinCharsets, EachTableIsIconvs) {
  for (const BuiltinCharset& charset : builtin_charsets) {
    CharsetTable iconvs;
    ASSERT_TRUE(platform_charset_table(charset.name, iconvs)) << charset.name;
    EXPECT_EQ(first_difference(*charset.table, iconvs), "") << charset.name;
    EXPECT_EQ(builtin_charset_table(charset.name), charset.table) << charset.name;
  }
}

// Every name, in upper and lower case, finds its table, which iconv gives
// under that name too.
TEST(BuiltinCharsets, EveryNameFindsItsTable) {
  for (const CharsetAlias& alias : charset_aliases) {
    EXPECT_EQ(builtin_charset_table(alias.name), alias.table) << alias.name;
    EXPECT_EQ(builtin_charset_table(lower_case(alias.name)), alias.table) << alias.name;
    CharsetTable iconvs;
    ASSERT_TRUE(platform_charset_table(alias.name, iconvs)) << alias.name;
    EXPECT_EQ(first_difference(*alias.table, iconvs), "") << alias.name;
  }
}

TEST(BuiltinCharsets, NamesThatAreNotInTheList) {
  for (const char* name : {"", "CP85", "CP8500", "CP850 ", " CP850", "CP850//", "LATIN", "LATIN1X",
                           "HP-ROMAN8", "CP864", "UTF-8", "\xC3\x9F"}) {
    EXPECT_EQ(builtin_charset_table(name), nullptr) << name;
  }
}

TEST(BuiltinCharsets, EachCandidateIsTheTableOfItsName) {
  for (const DetectionCandidate& candidate : detection_candidates) {
    EXPECT_EQ(builtin_charset_table(candidate.name), candidate.table) << candidate.name;
  }
}

// Beyond the list, a build with iconv asks it.
TEST(BuiltinCharsets, OtherCharsetsFromIconv) {
  CharsetTable table;
  ASSERT_TRUE(charset_table_named("hp-roman8", table));
  EXPECT_EQ(std::string(utf8_of(table, 0xA1).bytes, utf8_of(table, 0xA1).length), "\u00C0");
}
