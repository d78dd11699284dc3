// Whole runs that complete: the .pgn, the console and the status, exactly.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace {

// 1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 5.e3 as one-byte codes, then the end code.
const Bytes queens_gambit = {130, 130, 124, 135, 97, 108, 70, 87, 135, 255};

// Matches bare_tags() except for the round, and its result is "*" because game_of gives result 4
// unless told otherwise.
std::string tags_with_round(int round) {
  return "\n[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" + std::to_string(round) +
         "\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n";
}

}  // namespace

// Nine half-moves with a move_count of 5, so the fifth move has no reply from Black. The expected
// text breaks the line after the fourth move, and result 2 comes out as 1-0 both in the tag and at
// the end of the movetext.
TEST(Conversion, WorkedExampleByteForByte) {
  E2eDatabase db;
  db.database.games = {game_of(queens_gambit, 5, 2)};
  db.write();
  RunResult run = db.run({"db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, banner() + games_line(1, 1, 1) + counters(1, 1) + summary(1, 0));
  EXPECT_EQ(db.pgn(), bare_tags("1-0") + "\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 \n5.e3  1-0\n");
}

// Name numbers count from 1: white_name 1 is the first player. A name left at its default gives
// "?", while number 4, an entry that exists but is empty, gives an empty tag value.
TEST(Conversion, TagSectionFromHeaderAndLibrary) {
  E2eDatabase db;
  db.database.library.players = {"Kasparov, G.", "Karpov, A.", "O\"Neil \\ Jr", ""};
  db.database.library.sites = {"Moscow"};
  db.database.library.events = {"World Ch."};
  FixtureGame named = game_of({255}, 0, 3);
  // This replaces the whole header, including the result and move_count that game_of set, so both
  // are given again. ECO 0x4303 splits into letter 2 (B) in the top three bits, 12 in the next
  // seven and sub-code 3 in the low six: B12/03.
  named.header = {.white_name = 1, .black_name = 2, .result = 3, .year = 1985, .site_name = 1,
                  .event_name = 1, .round = 16, .eco = 0x4303, .move_count = 0};
  FixtureGame odd = game_of({255}, 0, -1);
  // Odd values must still print: year 7 is padded to 0007, a negative round keeps its sign, and
  // the quote and backslash in the name are escaped. The top bits of 0xE000 hold 7, beyond E at 5,
  // so there is no ECO tag.
  odd.header = {.white_name = 3, .black_name = 4, .result = -1, .year = 7, .round = -3,
                .eco = 0xE000, .move_count = 0};
  db.database.games = {named, odd};
  db.write();
  RunResult run = db.run({"db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(db.pgn(),
            "\n[Event \"World Ch.\"]\n[Site \"Moscow\"]\n[Date \"1985.??.??\"]\n[Round \"16\"]\n"
            "[White \"Kasparov, G.\"]\n[Black \"Karpov, A.\"]\n[Result \"0-1\"]\n[ECO \"B12/03\"]\n"
            " 0-1\n"
            "\n[Event \"?\"]\n[Site \"?\"]\n[Date \"0007.??.??\"]\n[Round \"-3\"]\n"
            "[White \"O\\\"Neil \\\\ Jr\"]\n[Black \"\"]\n[Result \"*\"]\n *\n");
}

// Years and rounds at the edges of their short forms, and ECO codes with and
// without a sub-code.
TEST(Conversion, TagNumbersAtTheEdgesOfTheirForms) {
  struct Case {
    int16_t year, round;
    uint16_t eco;
    // eco_tag brings its own leading newline, so an empty one leaves no blank line in the expected
    // tag section.
    std::string date, round_text, eco_tag;
  };
  // Years are padded to four digits after any sign (-5 gives -0005) and longer ones are written
  // whole. In the ECO codes a sub-code of 0 or 63 is dropped, as in 0x2000 and 0x203F, while 62 is
  // kept. Letter values 0 and 6 (0xC000) give no tag at all.
  const Case cases[] = {
      {1, 1, 0x2000, "0001", "1", "\n[ECO \"A00\"]"},
      {999, 9, 0x2001, "0999", "9", "\n[ECO \"A00/01\"]"},
      {9999, 10, 0xA000 | (99 << 6) | 62, "9999", "10", "\n[ECO \"E99/62\"]"},
      {10000, 99, 0x203F, "10000", "99", "\n[ECO \"A00\"]"},
      {-5, 100, 0, "-0005", "100", ""},
      {32767, 32767, 0x4303, "32767", "32767", "\n[ECO \"B12/03\"]"},
      {-32768, -32768, 0xC000, "-32768", "-32768", ""},
  };
  E2eDatabase db;
  std::string expected;
  // All cases go into one database and one run, so the expected text is built in the same order as
  // the games.
  for (const Case& c : cases) {
    FixtureGame game = game_of({255}, 0, 2);
    game.header = {.result = 2, .year = c.year, .round = c.round, .eco = c.eco, .move_count = 0};
    db.database.games.push_back(game);
    expected += "\n[Event \"?\"]\n[Site \"?\"]\n[Date \"" + c.date + ".??.??\"]\n[Round \"" +
                c.round_text + "\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"1-0\"]" + c.eco_tag +
                "\n 1-0\n";
  }
  db.write();
  RunResult run = db.run({"db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(db.pgn(), expected);
}

// A move number is written before White's code is read, so a score that ends there leaves a bare
// "3.", while one that ends at Black leaves no number behind. The line break after move 4 belongs
// to the number that follows it: with a move_count of 4 there is no break, with 5 it comes before
// "5.".
TEST(Conversion, MovetextLayoutAtTheEndOfTheScore) {
  struct Case {
    Bytes score;
    int16_t move_count;
    std::string movetext;
  };
  // 1.e4 e5 2.Nf3 Nc6 as codes.
  const Case cases[] = {
      {{255}, 3, "\n1. *\n"},                                   // ends at once
      {{136, 136, 107, 98, 255}, 2, "\n1.e4 e5 2.Nf3 Nc6  *\n"},  // move_count reached
      {{136, 136, 107, 98, 255}, 3, "\n1.e4 e5 2.Nf3 Nc6 3. *\n"},  // score ends at White
      {{136, 136, 107, 255}, 9, "\n1.e4 e5 2.Nf3  *\n"},        // score ends at Black
      {{130, 130, 124, 135, 97, 108, 70, 87, 255}, 4, "\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7  *\n"},
      {{130, 130, 124, 135, 97, 108, 70, 87, 255}, 5,
       "\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 \n5. *\n"},
      {{136, 136, 255}, -4, " *\n"},  // no movetext at all
  };
  for (const Case& c : cases) {
    // Each case has its own folder, so no .pgn from an earlier case can be taken for this one's.
    E2eDatabase db;
    db.database.games = {game_of(c.score, c.move_count)};
    db.write();
    RunResult run = db.run({"db"});
    EXPECT_EQ(run.exit_status, 0);
    std::string expected = bare_tags() + c.movetext;
    EXPECT_EQ(db.pgn(), expected) << c.movetext;
  }
}

TEST(Conversion, RangesAreNormalised) {
  E2eDatabase db;
  // The round carries the game's own number, which lets the .pgn show exactly which games were
  // converted and in what order.
  for (int16_t n = 1; n <= 100; ++n) {
    FixtureGame game = game_of({255}, 0);
    game.header.round = n;
    db.database.games.push_back(game);
  }
  db.write();
  struct Case {
    std::vector<std::string> arguments;
    std::string requested;  // empty: no requested-range line
    // The range really used, after correction: the console's games line, the counters and the
    // summary must all agree with it.
    uint32_t first, last;
  };
  // The requested line repeats the numbers as given, a missing one as 0, and the range is
  // corrected afterwards. A first game below 1 becomes 1, and a last game that is past the end or
  // below the first becomes 100, so 20-10 converts 81 games. When the first game itself is past
  // the end, as in 200-300, the whole database is converted. With -i alone the line still appears,
  // as 1 - 0.
  const Case cases[] = {
      {{"db"}, "", 1, 100},
      {{"-i", "db"}, "1 - 0", 1, 100},
      {{"-r", "0-5", "db"}, "0 - 5", 1, 5},
      {{"-r", "20-10", "db"}, "20 - 10", 20, 100},
      {{"-r5", "db"}, "5 - 0", 5, 100},
      {{"-r", "5-999", "db"}, "5 - 999", 5, 100},
      {{"-r", "200-300", "db"}, "200 - 300", 1, 100},
      {{"-r", "-20", "db"}, "-20 - 0", 1, 100},
      {{"db", "-r", "7-9", "ignored.bfi"}, "7 - 9", 7, 9},  // options after the name, second name ignored
      {{"-r", "100-100", "db"}, "100 - 100", 100, 100},
  };
  for (const Case& c : cases) {
    RunResult run = db.run(c.arguments);
    std::string requested = c.requested.empty() ? "" : "The requested games range " + c.requested + "\n";
    EXPECT_EQ(run.exit_status, 0) << c.requested;
    EXPECT_EQ(run.standard_output, banner() + requested + games_line(c.first, c.last, 100) +
                                       counters(c.first, c.last) +
                                       summary(c.last - c.first + 1, 0))
        << c.requested;
    std::string pgn;
    for (uint32_t n = c.first; n <= c.last; ++n) pgn += tags_with_round(static_cast<int>(n)) + " *\n";
    EXPECT_EQ(db.pgn(), pgn) << c.requested;
  }
}

TEST(Conversion, FewerHeadersThanTheCountAndAPartialRecord) {
  E2eDatabase db;
  db.database.games = {game_of({255}, 0), game_of({255}, 0), game_of({255}, 0)};
  // The games line repeats this stated count of 10, but the counters and the summary follow the
  // headers really read. Running out of headers is a normal end, with status 0.
  db.database.game_count = 10;
  // The third record is cut short: only two games are converted.
  db.database.member(Member::bgh).truncate_at = 2 * 24 + 23;
  db.write();
  RunResult run = db.run({"db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, banner() + games_line(1, 10, 10) + counters(1, 2) + summary(2, 0));
  EXPECT_EQ(db.pgn(), bare_tags() + " *\n" + bare_tags() + " *\n");
}

TEST(Conversion, EmptyDatabaseWithAnEntry) {
  E2eDatabase db;
  db.database.games = {game_of({255}, 0)};
  // The stated count and the header file are both emptied, though the fixture still has a score.
  // The range becomes 1 to 0, no counter is printed, and the .pgn must exist with no bytes in it,
  // since pgn() throws when it cannot open the file.
  db.database.game_count = 0;
  db.database.member(Member::bgh).raw = Bytes{};
  db.write();
  RunResult run = db.run({"db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, banner() + games_line(1, 0, 0) + summary(0, 0));
  EXPECT_EQ(db.pgn(), "");
}

TEST(Conversion, UsageTexts) {
  E2eDatabase db;
  const std::string usage =
      "\n\nSyntax:\n" + program_name_seen(db.options()) + " [-i] [-r range] [-m max_er] [-e er_base] [-s] [-c charset] "
      "[-o output] [-j jobs] [-h] filename.bfi\n"
      "where option are:\n\n"
      "  -r range   - specifies the range of games to convert \n"
      "  -i         - to ignore errors\n"
      "  -m max_er  - max_er errors are allowed \n"
      "  -e er_base - specifies Tesmar database to save erroneous games  \n"
      "  -s         - writes the PGN standard's export format\n"
      "  -c charset - converts names from charset (CP437, CP850, CP1252..., auto) to UTF-8\n"
      "  -o output  - writes the PGN to output instead (- for standard output)\n"
      "  -j jobs    - converts with jobs threads (default: one per processor)\n"
      "Filename is a mandatory parameter. The program creates filename.pgn\n"
      "(it means the path included in the filename will be used to create\n"
      "an output file).\n";
  db.database.games = {game_of({255}, 0)};
  db.write();
  for (std::vector<std::string> arguments : {std::vector<std::string>{},
                                             std::vector<std::string>{"-h", "db"},
                                             std::vector<std::string>{"db", "-i", "-h"},
                                             std::vector<std::string>{"-i", "-r", "3"}}) {
    RunResult run = db.run(arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, usage);
    EXPECT_EQ(run.standard_error, "");
  }
  EXPECT_FALSE(std::filesystem::exists(db.folder / "db.pgn"));  // no file touched
}

TEST(Conversion, UnknownOptionsAreReportedAndSkipped) {
  E2eDatabase db;
  db.database.games = {game_of({255}, 0)};
  db.write();
  RunResult run = db.run({"-x", "db", "-m"});
  EXPECT_EQ(run.exit_status, 0);
  const std::string program = program_name_seen(db.options());
  EXPECT_EQ(run.standard_error, program + ": invalid option -- 'x'\n" + program +
                                    ": option requires an argument -- 'm'\n");
  EXPECT_EQ(run.standard_output,
            banner() + "The requested games range 1 - 0\n" + games_line(1, 1, 1) + counters(1, 1) +
                summary(1, 0));
}

TEST(Conversion, ExtensionIsReplacedAndPathsKeepTheirDirectory) {
  E2eDatabase db;
  db.database.games = {game_of({255}, 0)};
  std::filesystem::create_directory(db.folder / "sub");
  // db.write() would put the files at "db" in the top folder, so this database is written directly
  // under sub. The run then names it with a .PGN extension, which must be dropped to find
  // Games.bfi.
  write_database(db.folder / "sub" / "Games", db.database);
  RunResult run = db.run({"sub/Games.PGN"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output,
            banner("sub/Games") + games_line(1, 1, 1, "sub/Games") + counters(1, 1) + summary(1, 0));
  EXPECT_TRUE(std::filesystem::exists(db.folder / "sub" / "Games.pgn"));
}

TEST(Conversion, PosixlyCorrectStopsOptionsAtTheName) {
  E2eDatabase db;
  db.database.games = {game_of({44, 255}, 1)};  // 1.Ra3, an illegal move
  db.write();
  // E2eDatabase::run builds its own options without posixly_correct, so the comparison across
  // thread layouts and the run itself are called here by hand.
  RunOptions options;
  options.working_directory = db.folder.path();
  options.program_name = "pawnshift";
  options.posixly_correct = true;
  // The -i after the name is an ordinary argument now, so the error ends the run.
  expect_same_at_every_thread_layout({"db", "-i"}, options);
  RunResult run = run_program({"db", "-i"}, options);
  EXPECT_EQ(run.exit_status, 1);
  // The run stops at the bad move, so no summary follows the message.
  EXPECT_EQ(run.standard_output,
            banner() + games_line(1, 1, 1) + counters(1, 1) + "Invalid move - 1.Ra3\n");
  // The same option before the name is still honoured, and the error no longer ends the run.
  RunResult before = run_program({"-i", "db"}, options);
  EXPECT_EQ(before.exit_status, 0);
}
