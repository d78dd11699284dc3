// Long runs at -j 1, -j 2 and -j 4: databases of thousands of games, so the
// parallel run goes through many blocks, with failures that land in the
// middle of a later block. Each run must leave what one thread leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace {

// Enough that the PGN outgrows its first megabyte.
constexpr uint32_t game_count = 4000;
// Well inside a later block: at -j 4 a range of 2,000 games goes in blocks
// of 125.
constexpr uint32_t failing_game = 1400;

// The 41-move games of long_run_database; the wrong ones only where a case
// puts them.
FixtureDatabase clean_long_run(uint32_t games) {
  FixtureDatabase database = long_run_database(games);
  const FixtureGame clean = database.games[0];
  for (uint32_t number = 10; number <= games; number += 10) {
    FixtureGame& game = database.games[number - 1];
    game.score = clean.score;
    game.header.move_count = clean.header.move_count;
  }
  database.library.players = numbered_names("Player", 40);
  database.library.events = {"Open"};
  for (uint32_t number = 1; number <= games; ++number) {
    database.games[number - 1].header.white_name = static_cast<uint16_t>(number % 40 + 1);
  }
  return database;
}

void expect_same_runs(E2eDatabase& db, const std::vector<std::vector<std::string>>& runs) {
  db.write();
  for (const auto& arguments : runs) expect_same_at_every_thread_layout(arguments, db.options());
}

}  // namespace

// The random scores of the strict-reader test (legal games, damaged ones,
// bytes at random, random headers), with every kind of option.
TEST(Jobs, RandomScoresDatabaseWithEveryOption) {
  E2eDatabase db;
  for (const auto& entry : fs::directory_iterator(fs::path(PAWNSHIFT_RANDOM_DB).parent_path())) {
    if (entry.path().stem() == fs::path(PAWNSHIFT_RANDOM_DB).filename()) {
      fs::copy_file(entry.path(), db.folder / ("db" + entry.path().extension().string()));
    }
  }
  ASSERT_TRUE(fs::exists(db.folder / "db.bfi"));
  const std::vector<std::vector<std::string>> runs = {
      {"-i", "-e", "errs", "db"},
      {"-s", "-i", "-e", "errs", "db"},
      {"-i", "-m", "3", "-c", "CP850", "-o", "-", "db"},
      {"-i", "-r", "700-2100", "-e", "errs", "db"},
      {"db"},
      {"-s", "db"},
  };
  for (const auto& arguments : runs) expect_same_at_every_thread_layout(arguments, db.options());
}

// The run stops at game 1400 for each reason a game can stop it; the games
// before it, their console text and error database are all there is.
TEST(Jobs, AFailureInALaterBlockEndsTheRunThere) {
  const uint32_t games = 2000;
  const size_t clean_score = clean_long_run(games).games[0].score.size();
  struct Case {
    const char* name;
    std::function<void(FixtureDatabase&)> damage;
  };
  const Case cases[] = {
      {"a wrong move",
       [](FixtureDatabase& d) { d.games[failing_game - 1] = game_of({44, 136, 255}, 2); }},
      {"a score cut short by the end of the .bgb",
       [&](FixtureDatabase& d) {
         d.member(Member::bgb).truncate_at = (failing_game - 1) * clean_score + 7;
       }},
      {"a score too long", [](FixtureDatabase& d) { d.games[failing_game - 1].score.assign(4097, 255); }},
      {"a name pointer outside its part",
       [](FixtureDatabase& d) {
         d.library.pointer_overrides = {{NameGroup::events, 1, 0x00FFFFF0}};
         d.games[failing_game - 1].header.event_name = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eDatabase db;
    db.database = clean_long_run(games);
    c.damage(db.database);
    expect_same_runs(db, {{"db"}, {"-i", "-e", "errs", "db"}, {"-s", "-e", "errs", "-o", "-", "db"}});
    RunResult run = db.run_as_given({"db"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.standard_output.find(counters(failing_game - 2, failing_game)), std::string::npos);
    EXPECT_EQ(run.standard_output.find("Game# " + std::to_string(failing_game + 1)),
              std::string::npos);
  }
}

// A wrong move in every tenth game, with -i: errors all through every
// block, the error database filled as the run goes, and the output to a
// full disk, which fails once the PGN's first megabyte is written.
TEST(Jobs, ErrorsInEveryBlockAndAFullDisk) {
  E2eDatabase db;
  db.database = long_run_database(game_count);
  std::vector<std::vector<std::string>> runs = {
      {"-i", "-e", "errs", "db"},
      {"-i", "-m", "0", "-s", "-e", "errs", "-r", "300-3000", "db"},
  };
  if (fs::exists("/dev/full")) {
    runs.push_back({"-i", "-e", "errs", "-o", "/dev/full", "db"});
    runs.push_back({"-s", "-i", "-o", "/dev/full", "db"});
  }
  expect_same_runs(db, runs);
  if (!fs::exists("/dev/full")) return;
  // The write fails in the middle of the run, not at its end.
  RunResult full = db.run_as_given({"-i", "-o", "/dev/full", "db"});
  EXPECT_EQ(full.exit_status, 1);
  EXPECT_TRUE(full.standard_output.ends_with("\nWrite error -- /dev/full\n"));
  EXPECT_EQ(full.standard_output.find("Game# " + std::to_string(game_count)), std::string::npos);
}
