// The charset library as a build without iconv links it (the page, Windows):
// the program's own tables under all their names, and no other charset.
#include <gtest/gtest.h>

#include "charset/builtin_charsets.h"
#include "table_text.h"

TEST(WithoutIconv, OwnTablesUnderEveryName) {
  for (const CharsetAlias& alias : charset_aliases) {
    CharsetTable table;
    ASSERT_TRUE(charset_table_named(alias.name, table)) << alias.name;
    EXPECT_EQ(to_utf8(table, "\x80\xC0\xFF"), to_utf8(*alias.table, "\x80\xC0\xFF")) << alias.name;
  }
  CharsetTable table;
  ASSERT_TRUE(charset_table_named("cp852", table));
  EXPECT_EQ(to_utf8(table, "\x9D\xA2\x64\xAB"), "Łódź");
}

TEST(WithoutIconv, OtherCharsetsRefused) {
  for (const char* name : {"HP-ROMAN8", "KOI8-RU", "MAC-UK", "CP1125", "CP850//TRANSLIT", "UTF-8",
                           "NO-SUCH-CHARSET", ""}) {
    CharsetTable table;
    EXPECT_FALSE(charset_table_named(name, table)) << name;
  }
}
