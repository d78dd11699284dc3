/*
 * Checks that any database argument becomes a ".bfi" path and that the base name drops that
 * ending.
 */
#include "driver/file_naming.h"

#include <gtest/gtest.h>

TEST(FileNaming, ExtensionIsForcedToBfi) {
  struct Case {
    const char* argument;
    const char* path;
  };
  // Only a dot after the last slash starts an extension, so "dir.v2/games" keeps its directory;
  // ".hidden" is all extension and leaves ".bfi".
  const Case cases[] = {
      {"games", "games.bfi"},
      {"games.bfi", "games.bfi"},
      {"games.BFI", "games.bfi"},
      {"games.pgn", "games.bfi"},
      {"My.Games.lib", "My.Games.bfi"},
      {"dir.v2/games", "dir.v2/games.bfi"},
      {"./dir/Games", "./dir/Games.bfi"},
      {"/abs/path/db.x", "/abs/path/db.bfi"},
      {"dir/", "dir/.bfi"},
      {".hidden", ".bfi"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(force_bfi_extension(c.argument), c.path) << c.argument;
  }
}

TEST(FileNaming, BaseNameDropsTheBfi) {
  EXPECT_EQ(base_name_of("dir/games.bfi"), "dir/games");
  EXPECT_EQ(base_name_of(".bfi"), "");
}
