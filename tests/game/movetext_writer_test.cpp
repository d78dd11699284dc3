#include "game/movetext_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_bytes.h"
#include "support/program_runner.h"

// Move numbers 1 to 999 come from a table, larger ones are formatted: both
// must give the same layout, the line break before every eighth half-move
// included.
TEST(MovetextWriter, MovePrefixesOnBothSidesOfTheNumberTable) {
  const TemporaryDirectory folder;
  const std::string path = (folder / "move_prefixes.pgn").string();
  PgnOutput pgn;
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

#if defined(PAWNSHIFT_CHECK_INVARIANTS)
// Text past the reserved room is caught at its commit, before the buffer's
// bytes after the room are taken as the game's.
TEST(MovetextWriterDeathTest, CommitPastTheReservedRoomAborts) {
  const TemporaryDirectory folder;
  const std::string path = (folder / "past_room.pgn").string();
  EXPECT_DEATH(
      {
        PgnOutput pgn;
        if (!pgn.file.create(path)) return;
        MovetextWriter text = reserve_movetext(pgn);
        text.at += movetext_room + 1;
        commit_movetext(text);
      },
      "invariant broken");
}
#endif
