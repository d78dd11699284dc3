// Runs that end early: every fatal condition gives its exact message and
// status 1, and the .pgn keeps what was written before it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "e2e/e2e_support.h"

namespace {

// Both .bfi cases expect their message without this line, because the run stops before the range
// is known; the other cases expect it ahead of theirs.
const std::string after_range = games_line(1, 2, 2);
const Bytes ra3_illegal = {44, 255};  // the a1 rook through its own pawn
// Word mode: knight from a1 to c2, where no knight stands.
const Bytes empty_source = {250, 0x11, 0x40, 0, 0, 255};

// One way to damage the database, with the outcome it must give. Both streams are compared whole,
// so extra text fails a case as surely as missing text.
struct FailureCase {
  const char* name;
  std::function<void(FixtureDatabase&)> damage;
  std::vector<std::string> arguments;
  std::string console_after_banner;
  std::string standard_error;
  int status;
  // An empty string is a different expectation from nullopt: the .pgn was created, but nothing had
  // reached it when the run stopped.
  std::optional<std::string> pgn;  // nullopt: no .pgn is created
};

// The first score has three bytes and the second has one, so the undamaged offsets are 0 and 3. A
// score's end is the next game's offset, which is why damage to game 1 is checked with a second
// game behind it.
FixtureDatabase two_games() {
  FixtureDatabase database;
  database.games = {game_of({136, 136, 255}, 1), game_of({255}, 0)};
  return database;
}

// Cases that stop in the movetext expect these tags whole. Cases that stop while fetching the
// score expect them without the last character, which is not yet written at that point.
const std::string first_game_tags = bare_tags();

// The expectations also pin the order of a run. A missing .bfi stops it before the range line, and
// a missing .bgh after that line but before the .pgn exists. The .bba, .bgb and .lib failures
// leave an empty .pgn, and later ones follow the first game's counter.
std::vector<FailureCase> failure_cases() {
  // The console names the file and standard error carries just the system's reason. A file that
  // opens but proves short has no such reason, so those cases expect an empty standard error.
  const std::string no_file = ": No such file or directory\n";
  return {
      {"missing bfi", [](FixtureDatabase& d) { d.member(Member::bfi).omit = true; }, {"db"},
       "\nCan't open file db.bfi\n", no_file, 1, std::nullopt},
      {"missing bgh", [](FixtureDatabase& d) { d.member(Member::bgh).omit = true; }, {"db"},
       after_range + "\nCan't open file db.bgh\n", no_file, 1, std::nullopt},
      {"missing bba", [](FixtureDatabase& d) { d.member(Member::bba).omit = true; }, {"db"},
       after_range + "\nCan't open file db.bba\n", no_file, 1, ""},
      {"missing bgb", [](FixtureDatabase& d) { d.member(Member::bgb).omit = true; }, {"db"},
       after_range + "\nCan't open file db.bgb\n", no_file, 1, ""},
      {"missing lib", [](FixtureDatabase& d) { d.member(Member::lib).omit = true; }, {"db"},
       after_range + "\nCan't open file db.lib\n", no_file, 1, ""},
      {"bfi of 52 bytes", [](FixtureDatabase& d) { d.member(Member::bfi).truncate_at = 52; },
       {"db"}, "\nError reading file db.bfi\n", "", 1, std::nullopt},
      {"bba without the first entry", [](FixtureDatabase& d) { d.member(Member::bba).raw = Bytes{1, 0}; },
       {"db"}, after_range + "\nError reading file db.bba\n", "", 1, ""},
      {"equal score offsets",
       [](FixtureDatabase& d) { d.member(Member::bba).raw = Bytes{3, 0, 0, 0, 3, 0, 0, 0}; }, {"db"},
       after_range + counters(1, 1) + "\nSuspisious range of game score, 3 - 3\n", "", 1,
       first_game_tags.substr(0, first_game_tags.size() - 1)},
      {"score of 4097 bytes",
       [](FixtureDatabase& d) {
         // Game 2 then starts at 4097, which gives the range 0 - 4097 in the message, one byte
         // more than the longest score accepted.
         d.games[0].score.assign(4097, 255);
       },
       {"db"}, after_range + counters(1, 1) + "\nSuspisious range of game score, 0 - 4097\n", "", 1,
       first_game_tags.substr(0, first_game_tags.size() - 1)},
      {"bgb shorter than a score",
       [](FixtureDatabase& d) {
         // Two little-endian offsets, 0 and 10. A length of 10 passes the range test, so the run
         // fails later, when the three-byte .bgb cannot supply it.
         d.member(Member::bba).raw = Bytes{0, 0, 0, 0, 10, 0, 0, 0};
         d.member(Member::bgb).raw = Bytes{136, 136, 255};
       },
       {"db"}, after_range + counters(1, 1) + "\nError reading file db.bgb\n", "", 1,
       first_game_tags.substr(0, first_game_tags.size() - 1)},
      {"library of 14 parts", [](FixtureDatabase& d) { d.library.part_count = 14; }, {"db"},
       after_range + "\nNumber of indices = 14\n", "", 1, ""},
      {"library directory cut short", [](FixtureDatabase& d) { d.member(Member::lib).truncate_at = 300; },
       {"db"}, after_range + "\nError reading file db.lib\n", "", 1, ""},
      {"block list past the end of the library",
       [](FixtureDatabase& d) { d.library.parts[4].list_block = 30000; }, {"db"},
       after_range + "\nError reading file db.lib\n", "", 1, ""},
      {"name pointer outside its part",
       [](FixtureDatabase& d) {
         // The library needs a real first event and the game must refer to it, so that converting
         // the game follows the overridden pointer.
         d.library.events = {"Open"};
         d.library.pointer_overrides = {{NameGroup::events, 1, 0x00FFFFF0}};
         d.games[0].header.event_name = 1;
       },
       {"db"}, after_range + counters(1, 1) + "\nError reading file db.lib\n", "", 1, ""},
      {"illegal move without -i", [](FixtureDatabase& d) { d.games[0] = game_of(ra3_illegal, 1); },
       {"db"}, after_range + counters(1, 1) + "Invalid move - 1.Ra3\n", "", 1,
       first_game_tags + "\n1.Ra3 "},
      {"empty source square without -i",
       [](FixtureDatabase& d) { d.games[0] = game_of(empty_source, 1); }, {"db"},
       after_range + counters(1, 1) + "The source square is empty -Na1-c2\n", "", 1,
       first_game_tags + "\n1.Nxc2 "},
  };
}

}  // namespace

TEST(Failures, EachEndsWithItsMessageAndStatus) {
  for (const FailureCase& c : failure_cases()) {
    SCOPED_TRACE(c.name);
    E2eDatabase db;
    db.database = two_games();
    // Damage is made to the description in memory, so it has to come before write() turns that
    // description into files.
    c.damage(db.database);
    db.write();
    RunResult run = db.run(c.arguments);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.standard_output, banner() + c.console_after_banner);
    EXPECT_EQ(run.standard_error, c.standard_error);
    if (c.pgn) {
      EXPECT_EQ(db.pgn(), *c.pgn);
    } else {
      EXPECT_FALSE(std::filesystem::exists(db.folder / "db.pgn"));
    }
  }
}

// With -i the same two errors no longer end the run: the status is 0 and both games are converted,
// each counted as having an error.
TEST(Failures, WrongMovesAreCountedWithIgnoreErrors) {
  E2eDatabase db;
  db.database = two_games();
  db.database.games[0] = game_of({44, 136, 255}, 1);  // 1.Ra3 (illegal, played) e5
  db.database.games[1] = game_of(empty_source, 1);
  db.write();
  RunResult run = db.run({"-i", "db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, banner() + "The requested games range 1 - 0\n" + after_range +
                                     "\rGame# 1Invalid move - 1.Ra3\n\rGame# 2"
                                     "The source square is empty -Na1-c2\n" + summary(2, 2));
  // The wrong moves stay in the movetext. The second is written as a capture because White's own
  // pawn stands on c2 at the start.
  EXPECT_EQ(db.pgn(), bare_tags() + "\n1.Ra3 e5  *\n" + bare_tags() + "\n1.Nxc2  *\n");
}

TEST(Failures, ErrorLimitEndsTheMovetext) {
  // Three blocked moves by White (Ra3, Be3, Qd3): with -m 2 the game stops
  // after the second.
  E2eDatabase db;
  // The half-moves are Ra3, e5, Be3, d5, Qd3. Errors are counted at Ra3 and Be3, so d5 and Qd3 are
  // dropped while the result is still written. The summary counts games with errors, so two errors
  // in one game give 1.
  db.database.games = {game_of({44, 136, 68, 130, 12, 255}, 10, 2)};
  db.write();
  RunResult two = db.run({"-i", "-m", "2", "db"});
  EXPECT_EQ(two.exit_status, 0);
  EXPECT_EQ(db.pgn(), bare_tags("1-0") + "\n1.Ra3 e5 2.Be3  1-0\n");
  EXPECT_NE(two.standard_output.find(summary(1, 1)), std::string::npos);

  // A limit of 0 or less stops every game after its first half-move; a clean
  // game is still clean, and an empty source square still counts.
  db.database.games = {game_of({136, 136, 255}, 5), game_of(empty_source, 5)};
  // Writing again replaces the previous database in the same folder, and both limits below run on
  // these two games.
  db.write();
  for (const char* limit : {"0", "-3"}) {
    RunResult run = db.run({"-i", "-m", limit, "db"});
    EXPECT_EQ(run.exit_status, 0);
    // Zero errors already reach such a limit, so 1.e4 is written and its reply is not. Only the
    // second game counts as wrong, hence 2 and 1 in the summary.
    EXPECT_EQ(db.pgn(), bare_tags() + "\n1.e4  *\n" + bare_tags() + "\n1.Nxc2  *\n");
    EXPECT_NE(run.standard_output.find(summary(2, 1)), std::string::npos) << limit;
  }
}
