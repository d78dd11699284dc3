// Whole runs with -s: the PGN standard's export format, byte for byte, its
// SAN judged on the true position, and wrong moves ended with a comment.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/e2e_support.h"
#include "support/encoder/score_encoder.h"

namespace {

Bytes score_of(const std::string& uci_moves) {
  std::vector<std::string> moves;
  std::istringstream words(uci_moves);
  for (std::string move; words >> move;) moves.push_back(move);
  Bytes score;
  EXPECT_TRUE(encode_uci_game(moves, score)) << uci_moves;
  return score;
}

// A game of these moves whose header counts them all.
FixtureGame played(const std::string& uci_moves, int16_t result = 4) {
  Bytes score = score_of(uci_moves);
  const int16_t half_moves = static_cast<int16_t>(std::count(uci_moves.begin(), uci_moves.end(), ' ') + 1);
  return game_of(score, static_cast<int16_t>((half_moves + 1) / 2), result);
}

// The tag lines of a game with no names, date, round or ECO, each ending
// with its line break, and the empty line before the movetext.
std::string export_tags(const std::string& result = "*") {
  return "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
         "[Black \"?\"]\n[Result \"" + result + "\"]\n\n";
}

// 1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 5.e3 as one-byte codes, then the end code.
const Bytes queens_gambit = {130, 130, 124, 135, 97, 108, 70, 87, 135, 255};

// Castling rights lost, castling into check: 6. O-O lands on g1, which the
// bishop on c5 attacks.
const std::string castles_into_check = "e2e4 e7e5 f2f4 f8c5 f4e5 d7d6 g1f3 d6e5 f1c4 g8f6 e1g1";

}  // namespace

TEST(StandardExport, LayoutOfGamesByteForByte) {
  E2eDatabase db;
  FixtureGame named = game_of(queens_gambit, 5, 2);
  named.header.eco = 0x4303;
  db.database.library.players = {"Kasparov, G."};
  named.header.white_name = 1;
  db.database.games = {
      named,
      game_of({255}, 0, 1),                // no movetext: the result alone
      game_of({255}, 3, 3),                // the score ends at once: no move number
      played("e2e4 e7e5 g1f3 b8c6", 4),    // ends at a White move's turn
  };
  db.database.games[3].header.move_count = 3;
  db.write();
  RunResult run = db.run({"-s", "db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, banner() + "The requested games range 1 - 0\n" +
                                     games_line(1, 4, 4) + counters(1, 4) + summary(4, 0));
  EXPECT_EQ(db.pgn(),
            "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
            "[White \"Kasparov, G.\"]\n[Black \"?\"]\n[Result \"1-0\"]\n[ECO \"B12/03\"]\n\n"
            "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 1-0\n\n" +
            export_tags("1/2-1/2") + "1/2-1/2\n\n" + export_tags("0-1") + "0-1\n\n" +
            export_tags() + "1. e4 e5 2. Nf3 Nc6 *\n\n");
}

// Check and mate whatever gives them, promotions with "=", and a rival that
// is pinned does not call for disambiguation.
TEST(StandardExport, SanJudgedOnTheTruePosition) {
  E2eDatabase db;
  db.database.games = {
      played("f2f4 e7e5 f4e5 f7f6 e5f6 g8f6 g1h3 f6g4 e2e3 e8f7 f1e2 d7d6 e1g1"),
      played("e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7", 2),
      played("b2b4 a7a5 b4a5 b7b6 a5b6 c8a6 b6c7 a6b5 c7d8q e8d8 a2a4 g8f6 a4b5 f6e4 b5b6 e4d2 "
             "b6b7 d2b1 b7a8n"),
      played("e2e4 e7e5 b1c3 f8b4 d2d3 d7d6 g1e2"),
      played("d2d4 d7d5 c1f4 c8f5 b1c3 b8c6 d1d2 d8d7 e1c1 e8c8 d2e3 e7e6 e3e6"),
  };
  db.write();
  RunResult run = db.run({"-s", "db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(db.pgn(),
            export_tags() + "1. f4 e5 2. fxe5 f6 3. exf6 Nxf6 4. Nh3 Ng4 5. e3 Kf7 6. Be2 d6 7. O-O+ *\n\n" +
            export_tags("1-0") + "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n\n" + export_tags() +
            "1. b4 a5 2. bxa5 b6 3. axb6 Ba6 4. bxc7 Bb5 5. cxd8=Q+ Kxd8 6. a4 Nf6 7. axb5\n"
            "Ne4 8. b6 Nxd2 9. b7 Nxb1 10. bxa8=N *\n\n" +
            export_tags() + "1. e4 e5 2. Nc3 Bb4 3. d3 d6 4. Ne2 *\n\n" + export_tags() +
            "1. d4 d5 2. Bf4 Bf5 3. Nc3 Nc6 4. Qd2 Qd7 5. O-O-O O-O-O 6. Qe3 e6 7. Qxe6 *\n\n");
}

// A mate is told from a check however the game goes on after it: a move the
// score still holds, or the header's count of moves ending the game there.
TEST(StandardExport, MateMarkedWhateverFollowsIt) {
  // The score of these moves with more codes before its end code.
  const auto continued = [](const std::string& uci_moves, const Bytes& more) {
    Bytes score = score_of(uci_moves);
    score.insert(score.end() - 1, more.begin(), more.end());
    return score;
  };
  struct Case {
    const char* name;
    FixtureGame game;
    std::string movetext;
  };
  const Case cases[] = {
      // Black's king code 5 steps from e8 to e7, where the queen stands guard.
      {"a move after the mate", game_of(continued("e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7", {5}), 5, 2),
       "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# {Wrong move 4...Ke7: it leaves its own\n"
       "king in check} 1-0"},
      {"a mate where the count of moves ends",
       game_of(continued("f2f3 e7e5 g2g4 d8h4", {130}), 2, 3), "1. f3 e5 2. g4 Qh4# 0-1"},
      {"a check where the count of moves ends", game_of(continued("e2e4 e7e5 f2f3 d8h4", {130}), 2),
       "1. e4 e5 2. f3 Qh4+ *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eDatabase db;
    db.database.games = {c.game};
    db.write();
    EXPECT_EQ(db.run({"-s", "-i", "db"}).exit_status, 0);
    const std::string result = c.movetext.substr(c.movetext.rfind(' ') + 1);
    EXPECT_EQ(db.pgn(), export_tags(result) + c.movetext + "\n\n");
  }
}

TEST(StandardExport, LinesStayShorterThanEightyCharacters) {
  std::string moves;
  for (int i = 0; i < 40; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
  E2eDatabase db;
  db.database.games = {played(moves.substr(1))};
  db.write();
  ASSERT_EQ(db.run({"-s", "db"}).exit_status, 0);
  const std::string pgn = db.pgn();
  const std::string movetext = pgn.substr(export_tags().size());
  std::istringstream lines(movetext);
  std::string joined;
  int count = 0;
  for (std::string line; std::getline(lines, line) && !line.empty(); ++count) {
    EXPECT_LT(line.size(), 80u) << line;
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    // Full: the next line's first token would not have fitted.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_GT(count, 10);
  EXPECT_EQ(movetext.substr(0, 79),
            "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 5. Nf3 Nf6 6. Ng1 Ng8 7. Nf3 Nf6 8.");
  EXPECT_EQ(movetext[79], '\n');
  EXPECT_EQ(joined.substr(joined.size() - 13), "80. Ng1 Ng8 *");
  EXPECT_EQ(pgn.substr(pgn.size() - 3), "*\n\n");
}

// With -i the first wrong move ends the movetext: the moves before it, a
// comment that names it and why, the result. The console reports it as the
// default layout's run does, and the game counts as one with error.
TEST(StandardExport, WrongMoveEndsTheMovetextWithAComment) {
  struct Case {
    const char* name;
    FixtureGame game;
    std::string console;  // after the counter
    std::string movetext;
  };
  const Case cases[] = {
      {"castling onto an attacked square", played(castles_into_check, 2),
       "Invalid move - 6.O-O\n",
       "1. e4 e5 2. f4 Bc5 3. fxe5 d6 4. Nf3 dxe5 5. Bc4 Nf6 {Wrong move 6.O-O:\ncastling into "
       "check} 1-0"},
      {"the replay's own test", game_of({44, 255}, 1, 3), "Invalid move - 1.Ra3\n",
       "{Wrong move 1.Ra3: a piece stands in its path} 0-1"},
      {"no piece on the source square", game_of({250, 0x11, 0x40, 0, 0, 255}, 1),
       "The source square is empty -Na1-c2\n",
       "{Wrong move 1.Na1-c2: it lands on a piece of its own side} *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eDatabase db;
    db.database.games = {c.game, game_of(queens_gambit, 5, 2)};
    db.write();
    RunResult run = db.run({"-s", "-i", "-e", "errors", "db"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, banner() + "The requested games range 1 - 0\n" +
                                       games_line(1, 2, 2) + "\rGame# 1" + c.console +
                                       "\rGame# 2" + summary(2, 1));
    const std::string result = c.movetext.substr(c.movetext.rfind(' ') + 1);
    EXPECT_EQ(db.pgn(), export_tags(result) + c.movetext +
                            "\n\n" + export_tags("1-0") +
                            "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 1-0\n\n");
    // The error database holds the wrong game, as without -s.
    RunOptions options;
    options.working_directory = db.folder.path();
    RunResult back = run_program({"-i", "errors"}, options);
    EXPECT_EQ(back.exit_status, 0);
    EXPECT_NE(back.standard_output.find("There were 1 games converted"), std::string::npos);
  }
}

// Without -i the wrong move ends the run: the moves before it and its
// comment stay in the .pgn, no result follows, no summary is printed.
TEST(StandardExport, WrongMoveWithoutIgnoreEndsTheRun) {
  E2eDatabase db;
  db.database.games = {played(castles_into_check, 2), game_of(queens_gambit, 5, 2)};
  db.write();
  RunResult run = db.run({"-s", "db"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, banner() + "The requested games range 1 - 0\n" +
                                     games_line(1, 2, 2) + "\rGame# 1Invalid move - 6.O-O\n");
  EXPECT_EQ(db.pgn(), export_tags("1-0") +
                          "1. e4 e5 2. f4 Bc5 3. fxe5 d6 4. Nf3 dxe5 5. Bc4 Nf6 {Wrong move 6.O-O:\n"
                          "castling into check}");
}
