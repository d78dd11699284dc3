// Runs with -o: the PGN into a file of any name or onto standard output, the
// console then on standard error in the same order; an output that would
// write over either database refused before anything is opened; a failed
// write named; a reader that closes its pipe early ending the run quietly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace {

const std::string standard_output = "<standard output>";

// A clean game, a wrong move, and a capture list too long for the error
// database: the console holds a diagnostic and a reporter's message.
FixtureDatabase three_games() {
  FixtureDatabase database;
  database.library.players = {"Anderssen", "Kieseritzky"};
  FixtureGame clean = game_of({136, 136, 107, 98, 255}, 2, 2);
  clean.header.white_name = 1;
  clean.header.black_name = 2;
  FixtureGame long_list = game_of({44, 136, 255}, 2, 3);
  long_list.captures = Bytes(28, 5);
  database.games = {clean, game_of({44, 136, 255}, 2), long_list};
  return database;
}

}  // namespace

TEST(Output, SameBytesInAFileOrOnStandardOutputWithTheConsoleOnStandardError) {
  E2eDatabase db;
  db.database = three_games();
  db.write();
  fs::create_directory(db.folder / "sub");
  RunResult by_default = db.run({"-i", "-e", "errs", "db"});
  ASSERT_EQ(by_default.exit_status, 0);
  const std::string pgn = db.pgn();
  const std::string console = by_default.standard_output.substr(banner().size());
  EXPECT_NE(console.find("Invalid move"), std::string::npos);
  EXPECT_NE(console.find("suspiciously long"), std::string::npos);
  fs::remove(db.folder / "db.pgn");

  // An existing file is emptied first, as the default one is.
  write_file_bytes(db.folder / "sub" / "games.txt", filler_bytes(100000, 1));
  RunResult to_file = db.run({"-i", "-e", "errs", "-o", "sub/games.txt", "db"});
  EXPECT_EQ(to_file.exit_status, 0);
  EXPECT_EQ(to_file.standard_output, banner_to("sub/games.txt") + console);
  EXPECT_EQ(to_file.standard_error, "");
  EXPECT_EQ(text_of(db.folder / "sub" / "games.txt"), pgn);

  RunResult to_stdout = db.run({"-i", "-e", "errs", "-o", "-", "db"});
  EXPECT_EQ(to_stdout.exit_status, 0);
  EXPECT_EQ(to_stdout.standard_output, pgn);
  EXPECT_EQ(to_stdout.standard_error, banner_to(standard_output) + console);
  EXPECT_FALSE(fs::exists(db.folder / "db.pgn"));
}

TEST(Output, EarlyEndsOnStandardErrorAndFailedWritesNamingTheOutput) {
  E2eDatabase db;
  db.database = three_games();
  db.database.member(Member::lib).omit = true;
  db.write();
  // The console's text, then the system's.
  RunResult missing = db.run({"-o", "-", "db"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.standard_output, "");
  EXPECT_EQ(missing.standard_error, banner_to(standard_output) +
                                        "The requested games range 1 - 0\n" + games_line(1, 3, 3) +
                                        "\nCan't open file db.lib\n: No such file or directory\n");
  // No database named: the usage text, where it always goes.
  RunResult usage = db.run({"-o", "-"});
  EXPECT_EQ(usage.exit_status, 0);
  EXPECT_EQ(usage.standard_output.substr(0, 10), "\n\nSyntax:\n");
  EXPECT_EQ(usage.standard_error, "");

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  db.database.member(Member::lib).omit = false;
  db.write();
  RunResult full_file = db.run({"-i", "-o", "/dev/full", "db"});
  EXPECT_EQ(full_file.exit_status, 1);
  EXPECT_TRUE(
      full_file.standard_output.ends_with("\rGame# 3Invalid move - 1.Ra3\n"
                                          "\nWrite error -- /dev/full\n"))
      << full_file.standard_output;
  RunOptions options;
  options.working_directory = db.folder.path();
  options.standard_output_file = "/dev/full";
  expect_same_at_every_thread_layout({"-i", "-o", "-", "db"}, options);
  RunResult full_stdout = run_program({"-i", "-o", "-", "db"}, options);
  EXPECT_EQ(full_stdout.exit_status, 1);
  EXPECT_TRUE(full_stdout.standard_error.ends_with("\nWrite error -- <standard output>\n"))
      << full_stdout.standard_error;
}

TEST(Output, OverEitherDatabaseIsRefusedBeforeAnythingIsOpened) {
  E2eDatabase db;
  db.database = three_games();
  db.write();
  const fs::path& folder = db.folder.path();
  fs::create_directory(folder / "sub");
  fs::create_directory_symlink(folder, folder / "alias");
  fs::create_symlink("db.bgb", folder / "link.pgn");
  fs::create_hard_link(folder / "db.bgm", folder / "hard.pgn");
  // An error database member that is the output.
  write_file_bytes(folder / "out.pgn", filler_bytes(10, 2));
  fs::create_hard_link(folder / "out.pgn", folder / "errs.ndx");
  const auto before = directory_checksums(folder);
  const auto before_sub = directory_checksums(folder / "sub");

  struct Case {
    std::vector<std::string> arguments;
    std::string output;   // as the banner names it
    std::string message;  // after the banner
  };
  auto source = [](const std::string& output, const std::string& member) {
    return "\nThe output file " + output + " is the source file " + member + "\n";
  };
  auto error = [](const std::string& output, const std::string& member) {
    return "\nThe output file " + output + " is the error database file " + member + "\n";
  };
  const Case cases[] = {
      {{"-o", "db.bfi", "db"}, "db.bfi", source("db.bfi", "db.bfi")},
      {{"-o", "./db.bgh", "db.bfi"}, "./db.bgh", source("./db.bgh", "db.bgh")},
      {{"-o", "sub/../db.lib", "db"}, "sub/../db.lib", source("sub/../db.lib", "db.lib")},
      {{"-o", "alias/db.bba", "db"}, "alias/db.bba", source("alias/db.bba", "db.bba")},
      {{"-o", "link.pgn", "db"}, "link.pgn", source("link.pgn", "db.bgb")},
      {{"-o", "hard.pgn", "-i", "db"}, "hard.pgn", source("hard.pgn", "db.bgm")},
      {{"-e", "errs", "-o", "errs.bgh", "db"}, "errs.bgh", error("errs.bgh", "errs.bgh")},
      {{"-e", "errs", "-o", "alias/errs.bfi", "db"},
       "alias/errs.bfi",
       error("alias/errs.bfi", "errs.bfi")},
      {{"-e", "sub/errs.x", "-o", "sub/./errs.lib", "db"},
       "sub/./errs.lib",
       error("sub/./errs.lib", "sub/errs.lib")},
      // The error database's own guard looks at the output given.
      {{"-e", "errs", "-o", "out.pgn", "db"},
       "out.pgn",
       "\nThe error database file errs.ndx is the source file out.pgn\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult run = db.run(c.arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, banner_to(c.output) + c.message);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(directory_checksums(folder), before);
    EXPECT_EQ(directory_checksums(folder / "sub"), before_sub);
  }

  // Standard output redirected onto a member: the shell opened it, the
  // program must not write it.
  RunOptions options;
  options.working_directory = folder;
  options.standard_output_file = folder / "db.bfi";
  expect_same_at_every_thread_layout({"-o", "-", "db"}, options);
  RunResult onto_member = run_program({"-o", "-", "db"}, options);
  EXPECT_EQ(onto_member.exit_status, 1);
  EXPECT_EQ(onto_member.standard_error,
            banner_to(standard_output) + source(standard_output, "db.bfi"));
  EXPECT_EQ(directory_checksums(folder), before);
}

TEST(Output, AReaderThatClosesThePipeEndsTheRunQuietly) {
  // Closed before anything is read: the PGN's only write, at the end, fails.
  {
    E2eDatabase db;
    db.database = three_games();
    db.write();
    RunResult read_to_end = db.run({"-i", "-o", "-", "db"});
    ASSERT_EQ(read_to_end.exit_status, 0);
    RunOptions options;
    options.working_directory = db.folder.path();
    options.program_name = "pawnshift";
    options.close_output_after = 0;
    expect_same_at_every_thread_layout({"-i", "-o", "-", "db"}, options);
    RunResult closed = run_program({"-i", "-o", "-", "db"}, options);
    EXPECT_EQ(closed.exit_status, 1);
    EXPECT_EQ(closed.standard_error + summary(3, 2), read_to_end.standard_error);
  }
  // Closed early in a long run: the run ends with the game whose write
  // failed, and the error database is finished with the games before it;
  // on one thread or on four, where it is the same game, written in turn.
  E2eDatabase db;
  const uint32_t game_count = 20000;
  db.database = long_run_database(game_count);
  db.write();
  RunOptions options;
  options.working_directory = db.folder.path();
  options.close_output_after = 1;
  for (std::vector<std::string> jobs : {std::vector<std::string>{}, {"-j", "4"}}) {
    SCOPED_TRACE(jobs.empty() ? "without -j" : "at -j 4");
    std::vector<std::string> arguments = {"-i", "-e", "errs", "-o", "-", "db"};
    arguments.insert(arguments.begin(), jobs.begin(), jobs.end());
    RunResult closed = run_program(arguments, options);
    EXPECT_EQ(closed.exit_status, 1);
    EXPECT_EQ(closed.standard_error.find("There were"), std::string::npos);
    EXPECT_EQ(closed.standard_error.find("Write error"), std::string::npos);
    const uint32_t last_game = last_counter(closed.standard_error);
    EXPECT_GT(last_game, 0u);
    EXPECT_LT(last_game, game_count);
    // Every tenth game has a wrong move; the last one's was never exported.
    expect_error_database_of(db, (last_game - 1) / 10);
  }
}
