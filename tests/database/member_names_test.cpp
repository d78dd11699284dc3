// The DOS name of a member: only its extension's letters in upper case.
#include "database/member_names.h"

#include <gtest/gtest.h>

TEST(MemberNames, OnlyTheExtensionOfTheLastComponentIsRaised) {
  struct Case {
    const char* path;
    const char* dos_name;
  };
  const Case cases[] = {
      {"games.bgh", "games.BGH"},
      {"GAMES.bgh", "GAMES.BGH"},
      {"dir.v2/games.lib", "dir.v2/games.LIB"},
      {"dir.v2/games", "dir.v2/games"},      // no extension: as it is
      {"games.BGB", "games.BGB"},            // already in upper case
      {"games.b1x", "games.B1X"},            // digits stay
      {"games.\xC3\xA4", "games.\xC3\xA4"},  // only ASCII letters change
      {"", ""},
      {".lib", ".LIB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_upper_case_extension(c.path), c.dos_name) << c.path;
  }
}
