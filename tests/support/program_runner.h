// Runs the built program as a child process, as a shell would, and captures
// each stream and how it ended; a hang is killed at a deadline, so it fails
// its test instead of stalling the suite. A run can also meet what a shell
// user does to it: signals while it runs, a reader that stops reading or
// closes its pipe early, standard output redirected to a file. A temporary
// directory gives every test its own place for databases and outputs.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_bytes.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A signal sent to the program while it runs, once a file holds at least
// `at_size` bytes: `file`, or standard output's pipe when `file` is empty.
struct SignalSend {
  int number = 0;
  std::filesystem::path file;
  uint64_t at_size = 1;
};

struct RunOptions {
  std::filesystem::path working_directory;     // empty: the test's own
  std::optional<std::string> program_name;     // argv[0]; default: the binary path as given
  bool posixly_correct = false;                // POSIXLY_CORRECT is removed unless this is set
  std::vector<std::string> extra_environment;  // "NAME=value" entries added
  std::chrono::milliseconds timeout{60000};
  // Standard output goes to this file (created when missing, not emptied)
  // instead of being captured.
  std::optional<std::filesystem::path> standard_output_file;
  // Sent in order, each at least `signal_gap` after the one before.
  std::vector<SignalSend> signals;
  std::chrono::milliseconds signal_gap{50};
  // Once this much of standard output is read, the reader closes its pipe,
  // as `| head` does.
  std::optional<size_t> close_output_after;
  // Once this much of standard output is read, no more is read until every
  // signal is sent: the pipe fills, and the program's writes block.
  std::optional<size_t> stall_output_after;
};

struct RunResult {
  int exit_status = -1;     // the status it exited with; -1 when it did not exit
  int signal = 0;           // the signal that ended it, if one did
  bool timed_out = false;   // killed at the deadline
  size_t signals_sent = 0;  // of RunOptions::signals; fewer when the run ended first
  std::string standard_output;
  std::string standard_error;
};

// Runs `command` (a binary, or a launcher such as Wine and the program it
// runs) with `arguments` after it, standard input from /dev/null. The
// program name of RunOptions replaces a lone binary's argv[0]; a launcher
// names the program itself. Throws std::runtime_error when the child cannot
// be started.
RunResult run_command(const std::vector<std::string>& command,
                      const std::vector<std::string>& arguments, const RunOptions& options = {});
RunResult run_program_at(const std::filesystem::path& binary,
                         const std::vector<std::string>& arguments, const RunOptions& options = {});

// The program under test runs as the Windows build under Wine when the
// environment names its folder (PAWNSHIFT_TEST_WINDOWS, holding pawnshift.exe
// and wine-run, which runs a program under Wine): the same tests and the
// same expected bytes serve both builds.
struct WineProgram {
  std::string wine;     // the command that runs a Windows program
  std::string program;  // pawnshift.exe
};
std::optional<WineProgram> wine_program();
// argv[0] as the program sees it: the name asked for, or under Wine the
// program's full Windows path, which Wine gives whatever it was asked.
std::string program_name_seen(const std::string& binary, const RunOptions& options);

#ifdef PAWNSHIFT_BINARY
// For test targets that define PAWNSHIFT_BINARY as the path of the program.
inline std::vector<std::string> program_command() {
  if (std::optional<WineProgram> windows = wine_program()) return {windows->wine, windows->program};
  return {PAWNSHIFT_BINARY};
}
inline bool program_runs_under_wine() { return wine_program().has_value(); }
inline std::string program_name_seen(const RunOptions& options) {
  return program_name_seen(PAWNSHIFT_BINARY, options);
}
inline RunResult run_program(const std::vector<std::string>& arguments,
                             const RunOptions& options = {}) {
  return run_command(program_command(), arguments, options);
}
// Skips a test that only the Windows build can pass (its names and paths).
#define PAWNSHIFT_SKIP_UNLESS_WINDOWS()                                             \
  do {                                                                              \
    if (!program_runs_under_wine())                                                 \
      GTEST_SKIP() << "Windows' names only: '\\' and ':' are letters of a name on " \
                      "Linux, and case tells names apart";                          \
  } while (false)
#endif
