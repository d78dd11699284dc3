// Runs with -e: games with errors go into a second database that converts
// again to exactly those games, and the source is never touched.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace {

const Bytes clean_game = {136, 136, 107, 98, 255};  // 1.e4 e5 2.Nf3 Nc6
const Bytes illegal_game = {44, 136, 255};          // 1.Ra3 (through a2) e5

// Splits a .pgn into its games (each from its "\n[Event" on).
std::vector<std::string> pgn_games(const std::string& pgn) {
  std::vector<std::string> games;
  size_t at = 0;
  while (at < pgn.size()) {
    // The search starts one past the current game's own "\n[Event", which would otherwise be found
    // again. Every piece keeps its leading newline, so joined pieces give back the original bytes,
    // and an empty .pgn gives no games.
    size_t next = pgn.find("\n[Event", at + 1);
    if (next == std::string::npos) next = pgn.size();
    games.push_back(pgn.substr(at, next - at));
    at = next;
  }
  return games;
}

}  // namespace

TEST(ErrorDatabase, RoundTripGivesExactlyTheErroneousGames) {
  E2eDatabase db;
  db.database.library.players = {"Anderssen", "Kieseritzky", "Morphy"};
  db.database.library.sites = {"London"};
  db.database.library.events = {"Casual"};
  for (int n = 1; n <= 12; ++n) {
    // Games 3, 6, 9 and 12 are the illegal ones. The rounds and the captures, n bytes of value n,
    // differ from game to game, so that a mix-up between games can show.
    FixtureGame game = game_of(n % 3 == 0 ? illegal_game : clean_game, 2, 2);
    game.header.white_name = static_cast<uint16_t>(n % 3 + 1);
    game.header.black_name = 2;
    game.header.site_name = 1;
    game.header.event_name = 1;
    game.header.round = static_cast<int16_t>(n);
    game.captures = Bytes(static_cast<size_t>(n), static_cast<uint8_t>(n));
    db.database.games.push_back(game);
  }
  db.write();
  std::map<std::string, uint64_t> before = directory_checksums(db.folder.path());

  RunResult first = db.run({"-i", "-e", "errs", "db"});
  ASSERT_EQ(first.exit_status, 0) << first.standard_output;
  EXPECT_NE(first.standard_output.find(summary(12, 4)), std::string::npos);
  std::vector<std::string> source_games = pgn_games(db.pgn());
  // Stops the test here if the split went wrong, because the games are indexed up to 11 below.
  ASSERT_EQ(source_games.size(), 12u);

  // Every source file is as it was; only db.pgn and the error files are new.
  std::map<std::string, uint64_t> after = directory_checksums(db.folder.path());
  // A source file that has vanished is caught too: after[name] then yields 0 instead of its
  // checksum.
  for (const auto& [name, sum] : before) EXPECT_EQ(after[name], sum) << name;

  // The error database is now the source. Every game in it has an error, so -i is needed to get
  // past the first.
  RunResult second = db.run({"-i", "errs"});
  ASSERT_EQ(second.exit_status, 0) << second.standard_output;
  EXPECT_EQ(second.standard_output,
            banner("errs") + "The requested games range 1 - 0\n" + games_line(1, 4, 4, "errs") +
                "\rGame# 1Invalid move - 1.Ra3\n\rGame# 2Invalid move - 1.Ra3\n"
                "\rGame# 3Invalid move - 1.Ra3\n\rGame# 4Invalid move - 1.Ra3\n" +
                summary(4, 4));
  Bytes error_pgn = read_file_bytes(db.folder / "errs.pgn");
  std::string expected;
  // Whole games are compared, tags included, so the names must still resolve and the order must be
  // kept. Game n is at index n - 1.
  for (int n : {3, 6, 9, 12}) expected += source_games[static_cast<size_t>(n - 1)];
  EXPECT_EQ(std::string(error_pgn.begin(), error_pgn.end()), expected);
}

// The error files appear only once there is a game to put in them; giving -e is not enough.
TEST(ErrorDatabase, NoErroneousGameCreatesNoFile) {
  E2eDatabase db;
  db.database.games = {game_of(clean_game, 2), game_of(clean_game, 2)};
  db.write();
  RunResult run = db.run({"-i", "-e", "errs", "db"});
  EXPECT_EQ(run.exit_status, 0);
  for (Member member : all_members) {
    EXPECT_FALSE(std::filesystem::exists(member_path(db.folder / "errs", member)));
  }
  // Without -i the first error ends the run before its game is exported.
  db.database.games[1] = game_of(illegal_game, 2);
  db.write();
  RunResult stopped = db.run({"-e", "errs", "db"});
  EXPECT_EQ(stopped.exit_status, 1);
  EXPECT_FALSE(std::filesystem::exists(db.folder / "errs.bfi"));
}

TEST(ErrorDatabase, RefusesToWriteOverTheSource) {
  E2eDatabase db;
  db.database.games = {game_of(illegal_game, 2)};
  db.write();
  // The folder and the link must exist before the checksums are taken. Through them "sub/../db"
  // and "alias/db" reach the source under names whose text differs from "db", so comparing the
  // names as written would not find them out.
  std::filesystem::create_directory(db.folder / "sub");
  std::filesystem::create_directory_symlink(db.folder.path(), db.folder / "alias");
  std::map<std::string, uint64_t> before = directory_checksums(db.folder.path());
  for (const char* error_base : {"db", "db.bfi", "./db", "sub/../db", "alias/db"}) {
    RunResult run = db.run({"-i", "-e", error_base, "db.bfi"});
    EXPECT_EQ(run.exit_status, 1) << error_base;
    EXPECT_EQ(run.standard_output.substr(0, banner().size()), banner()) << error_base;
    EXPECT_NE(run.standard_output.find("is the source file"), std::string::npos) << error_base;
    // Equal maps also mean that no file was added: the refusal comes after the banner but before
    // db.pgn is created.
    EXPECT_EQ(directory_checksums(db.folder.path()), before) << error_base;
  }
}
