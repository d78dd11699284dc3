// A source file cut short while a run reads it: the run ends with the read
// error that names the file, after every game before the one it could not
// read, with its PGN and error database finished; or, for a file the run
// holds whole in memory, goes on to the end. Never a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace {

// Many short games: the run lasts long after its first megabyte of PGN
// reaches the file, and the whole of its output stays small.
constexpr uint32_t game_count = 200000;
constexpr uint32_t player_count = 2000;  // a library larger than the reader's buffer

FixtureDatabase short_games_database() {
  // 1.e4 e5 2.Nf3 Nc6 3.Ng1 Nb8, and every hundredth game 1.Ra3 (through a2) e5.
  const Bytes short_game = {136, 136, 107, 108, 106, 105, 255};
  const Bytes wrong_game = {44, 136, 255};
  FixtureDatabase database;
  database.library.players = numbered_names("Player", player_count);
  database.games.reserve(game_count);
  for (uint32_t number = 1; number <= game_count; ++number) {
    FixtureGame game = number % 100 == 0 ? game_of(wrong_game, 2, 1) : game_of(short_game, 3, 3);
    game.header.white_name = static_cast<uint16_t>(number % player_count + 1);
    game.header.black_name = static_cast<uint16_t>((number * 7) % player_count + 1);
    game.captures = {static_cast<uint8_t>(number)};
    database.games.push_back(std::move(game));
  }
  return database;
}

// Cuts `file` down to `size` bytes once `output` has grown to hold some
// bytes, from a thread of its own, while the program runs.
class ShrinkOnceGrown {
 public:
  ShrinkOnceGrown(fs::path output, fs::path file, off_t size)
      : thread_([this, output, file, size] {
          while (!stopped_) {
            std::error_code error;
            if (fs::file_size(output, error) > 0 && !error) {
              shrunk_ = ::truncate(file.c_str(), size) == 0;
              return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
          }
        }) {}
  ~ShrinkOnceGrown() { stop(); }
  ShrinkOnceGrown(const ShrinkOnceGrown&) = delete;
  ShrinkOnceGrown& operator=(const ShrinkOnceGrown&) = delete;

  // Whether the file was cut short.
  bool stop() {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
    return shrunk_;
  }

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<bool> shrunk_{false};
  std::thread thread_;
};

// Where game `number` (1-based) starts in a PGN.
size_t game_start(const std::string& pgn, uint32_t number) {
  size_t at = std::string::npos;
  for (uint32_t game = 0; game < number; ++game) {
    at = pgn.find("\n[Event ", at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) break;
  }
  return at;
}

// Cuts `member` of a long run's database to 1,000 bytes once the run's PGN
// has grown, at -j 1 and -j 4, with and without -e. `held_whole`: the run
// has read it all before, and goes on to the end.
void cut_short_under_the_run(const std::string& member, bool held_whole) {
  E2eDatabase db;
  db.database = short_games_database();
  db.write();
  // Put back before each run.
  const fs::path cut = db.folder / ("db" + member);
  const fs::path whole = db.folder / ("whole" + member);
  fs::copy_file(cut, whole);
  RunResult full_run = db.run_as_given({"-i", "-o", "full.pgn", "db"});
  ASSERT_EQ(full_run.exit_status, 0);
  const std::string full = text_of(db.folder / "full.pgn");
  const uint32_t errors_in_all = game_count / 100;

  for (const char* jobs : {"1", "4"}) {
    for (bool error_database : {false, true}) {
      SCOPED_TRACE(std::string("-j ") + jobs + (error_database ? " with -e" : ""));
      fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
      fs::remove(db.folder / "db.pgn");
      std::vector<std::string> arguments = {"-j", jobs, "-i", "db"};
      if (error_database) arguments.insert(arguments.end() - 1, {"-e", "errs"});

      ShrinkOnceGrown shrink(db.folder / "db.pgn", cut, 1000);
      RunResult run = db.run_as_given(arguments);
      ASSERT_TRUE(shrink.stop()) << "the run ended before its file was cut short";
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.standard_error, "");
      const std::string pgn = db.pgn();
      const std::string& console = run.standard_output;
      const std::string console_end =
          console.substr(console.size() > 300 ? console.size() - 300 : 0);

      if (held_whole) {
        EXPECT_EQ(run.exit_status, 0) << console_end;
        EXPECT_TRUE(console.ends_with(summary(game_count, errors_in_all)));
        EXPECT_TRUE(pgn == full) << "the PGN differs from the full conversion";
        if (error_database) expect_error_database_of(db, errors_in_all);
        continue;
      }
      ASSERT_EQ(run.exit_status, 1);
      ASSERT_TRUE(console.ends_with("\nError reading file db" + member + "\n")) << console_end;
      // The game it could not read is the last the counter shows; every
      // game before it is there whole, and at most its tag section after.
      const uint32_t failing = last_counter(console);
      ASSERT_GT(failing, 1u);
      ASSERT_LT(failing, game_count);
      const size_t before_failing = game_start(full, failing);
      ASSERT_NE(before_failing, std::string::npos);
      EXPECT_GE(pgn.size(), before_failing);
      EXPECT_LT(pgn.size(), game_start(full, failing + 1));
      EXPECT_EQ(full.compare(0, pgn.size(), pgn), 0) << "the PGN is not a prefix of the full one";
      if (error_database) expect_error_database_of(db, (failing - 1) / 100);
    }
  }
}

}  // namespace

// The scores are read as the run goes: the run meets the cut.
TEST(ShrinkingSource, AScoreFileCutShortIsAReadError) { cut_short_under_the_run(".bgb", false); }

// The library is held in memory from the start: the run never sees the cut.
TEST(ShrinkingSource, ALibraryCutShortIsConvertedAsItWasRead) {
  cut_short_under_the_run(".lib", true);
}
