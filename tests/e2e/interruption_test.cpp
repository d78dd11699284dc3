// A real signal sent to a running conversion: the run finishes the game in
// progress, ends as after its last game with every file finished, says so,
// and exits with 128 plus the signal's number; a second signal ends the
// process at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace {

// Large enough that a run is still going when its first megabyte of PGN
// (the size of its buffer) reaches the file.
constexpr uint32_t game_count = 60000;

size_t game_count_of(const std::string& pgn) {
  size_t games = 0;
  for (size_t at = pgn.find("\n[Event "); at != std::string::npos;
       at = pgn.find("\n[Event ", at + 1)) {
    ++games;
  }
  return games;
}

// The games' part of a console: from after the line that tells the range
// to the summary (or the end).
std::string games_part(const std::string& console) {
  const size_t from = console.find(" will be converted (");
  if (from == std::string::npos) return "";
  const size_t begin = console.find('\n', from) + 1;
  const size_t end = console.find("\nThere were ", begin);
  return console.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

}  // namespace

TEST(Interruption, SignalEndsTheRunAfterAWholeGameWithEveryFileFinished) {
  E2eDatabase db;
  db.database = long_run_database(game_count);
  db.write();

  struct Case {
    int signal;
    bool to_standard_output;  // -o -: the PGN on standard output, the console on standard error
    const char* jobs;         // -j jobs, or none
  };
  const Case cases[] = {{SIGINT, false, nullptr}, {SIGTERM, true, nullptr},
                        {SIGHUP, false, nullptr}, {SIGINT, false, "4"},
                        {SIGTERM, true, "4"}};
  for (const Case& c : cases) {
    // Wine turns SIGINT into Ctrl-C for the program; SIGTERM and SIGHUP end
    // a Windows program at once (Ctrl-Break and closing the console are
    // console events, which a run without a console window never gets).
    if (program_runs_under_wine() && c.signal != SIGINT) continue;
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.jobs ? " at -j " + std::string(c.jobs) : ""));
    fs::remove(db.folder / "db.pgn");
    RunOptions options;
    options.working_directory = db.folder.path();
    // Once the PGN's first buffer is written out, the run is well under way.
    options.signals = {{c.signal, c.to_standard_output ? fs::path() : db.folder / "db.pgn", 1}};
    std::vector<std::string> arguments = {"-i", "-e", "errs", "db"};
    if (c.to_standard_output) arguments.insert(arguments.begin(), {"-o", "-"});
    if (c.jobs) arguments.insert(arguments.begin(), {"-j", c.jobs});
    RunResult run = run_program(arguments, options);
    ASSERT_EQ(run.signals_sent, 1u) << "the run ended before the signal: make the database larger";

    EXPECT_EQ(run.exit_status, 128 + c.signal);
    const std::string& console = c.to_standard_output ? run.standard_error : run.standard_output;
    std::optional<SummaryCounts> counts = summary_at_end(console, "Interrupted\n");
    ASSERT_TRUE(counts) << console.substr(console.size() > 300 ? console.size() - 300 : 0);
    EXPECT_LT(counts->converted, game_count);

    // Whole games only, exactly as a run that goes on wrote them (one over
    // the same games and the next).
    const std::string pgn = c.to_standard_output ? run.standard_output : db.pgn();
    EXPECT_EQ(game_count_of(pgn), counts->converted);
    const std::string range = "1-" + std::to_string(counts->converted + 1);
    ASSERT_EQ(db.run_as_given({"-i", "-r", range, "-o", "further.pgn", "db"}).exit_status, 0);
    Bytes further_bytes = read_file_bytes(db.folder / "further.pgn");
    const std::string further(further_bytes.begin(), further_bytes.end());
    ASSERT_LT(pgn.size(), further.size());
    EXPECT_EQ(further.compare(0, pgn.size(), pgn), 0);
    EXPECT_EQ(further.compare(pgn.size(), 8, "\n[Event "), 0);

    EXPECT_EQ(counts->with_error, counts->converted / 10);
    expect_error_database_of(db, counts->with_error);

    // And exactly what one thread leaves over those games alone: the PGN,
    // the games' console text, the error database's every file (its name,
    // which the files hold, the same in a folder of its own).
    const std::string last = std::to_string(counts->converted);
    fs::remove_all(db.folder / "alone");
    fs::create_directory(db.folder / "alone");
    RunResult alone = db.run_as_given(
        {"-j", "1", "-i", "-e", "alone/errs", "-r", "1-" + last, "-o", "alone/db.pgn", "db"});
    ASSERT_EQ(alone.exit_status, 0);
    EXPECT_TRUE(text_of(db.folder / "alone" / "db.pgn") == pgn);
    EXPECT_NE(games_part(console), "");
    EXPECT_EQ(games_part(console), games_part(alone.standard_output));
    for (Member member : all_members) {
      const fs::path kept = member_path(db.folder / "errs", member);
      const fs::path expected = member_path(db.folder / "alone" / "errs", member);
      EXPECT_EQ(fs::exists(kept), fs::exists(expected)) << kept;
      if (fs::exists(expected)) {
        EXPECT_TRUE(text_of(kept) == text_of(expected)) << kept;
      }
    }
  }
}

TEST(Interruption, SecondSignalEndsTheProcessAtOnce) {
  E2eDatabase db;
  db.database = long_run_database(game_count);
  db.write();
  // The reader stops reading: the run blocks in a write of its PGN, where
  // it cannot reach its next game, and the second signal must end it.
  RunOptions options;
  options.working_directory = db.folder.path();
  options.stall_output_after = 1;
  options.signals = {{SIGINT, {}, 1}, {SIGINT, {}, 1}};
  options.signal_gap = std::chrono::milliseconds(200);
  RunResult run = run_program({"-i", "-o", "-", "db"}, options);
  EXPECT_EQ(run.signals_sent, 2u);
  if (program_runs_under_wine()) {
    // Windows ends the process as Ctrl-C does with nothing to catch it:
    // STATUS_CONTROL_C_EXIT, of which Wine gives the low byte.
    EXPECT_EQ(run.exit_status, 0xC000013A & 0xFF);
  } else {
    EXPECT_EQ(run.signal, SIGINT);
  }
  EXPECT_EQ(run.standard_error.find("Interrupted"), std::string::npos);
}
