// The runner is what every end-to-end test stands on: a lost byte, a mixed-up
// stream or a hang here would show up as a fault of the program. The shell
// stands in for the program.
#include "support/program_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

namespace {

const std::filesystem::path shell = "/bin/sh";

RunResult run_shell(const std::string& script, const RunOptions& options = {}) {
  return run_program_at(shell, {"-c", script}, options);
}

TEST(ProgramRunner, KeepsStreamsApartByteExactWithExitStatus) {
  RunResult r = run_shell(R"(printf 'a\000b\r\n'; printf 'to err\n' >&2; exit 3)");
  EXPECT_EQ(r.standard_output, std::string("a\0b\r\n", 5));
  EXPECT_EQ(r.standard_error, "to err\n");
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
}

TEST(ProgramRunner, ReadsLargeOutputOnBothStreams) {
  // Far more than a pipe holds, written alternately: reading one stream to
  // its end before the other would deadlock.
  RunResult r = run_shell(
      "for i in 1 2 3 4 5 6 7 8; do head -c 100000 /dev/zero; head -c 100000 /dev/zero >&2; done");
  EXPECT_EQ(r.standard_output.size(), 800000u);
  EXPECT_EQ(r.standard_error.size(), 800000u);
  EXPECT_EQ(r.exit_status, 0);
}

TEST(ProgramRunner, KillsAHangAtTheDeadline) {
  RunOptions options;
  options.timeout = std::chrono::milliseconds(300);
  for (const char* script : {"sleep 30", "exec >&- 2>&-; sleep 30"}) {
    auto start = std::chrono::steady_clock::now();
    RunResult r = run_shell(script, options);
    EXPECT_TRUE(r.timed_out) << script;
    EXPECT_EQ(r.signal, SIGKILL) << script;
    EXPECT_EQ(r.exit_status, -1) << script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << script;
  }
}

TEST(ProgramRunner, SetsDirectoryEnvironmentNameAndEmptyInput) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  std::filesystem::path seen;
  {
    TemporaryDirectory directory;
    write_file_bytes(directory / "file", to_bytes("x"));
    RunOptions options;
    options.working_directory = directory.path();
    options.program_name = "named";
    options.extra_environment = {"PAWNSHIFT_EXTRA=yes"};
    const std::string script = R"(pwd; echo "$0 ${POSIXLY_CORRECT-unset} $PAWNSHIFT_EXTRA"; cat)";
    RunResult r = run_shell(script, options);
    EXPECT_EQ(r.standard_output,
              std::filesystem::canonical(directory.path()).string() + "\nnamed unset yes\n");

    options.posixly_correct = true;
    EXPECT_EQ(run_shell(R"(echo "${POSIXLY_CORRECT-unset}")", options).standard_output, "1\n");
    seen = directory.path();
  }
  ::unsetenv("POSIXLY_CORRECT");
  EXPECT_FALSE(std::filesystem::exists(seen));
}

TEST(ProgramRunner, SignalsWhenAFileOrStandardOutputHasGrown) {
  TemporaryDirectory directory;
  const std::filesystem::path marker = directory / "marker";
  RunOptions options;
  options.timeout = std::chrono::seconds(10);
  options.signals = {{SIGINT, marker, 3}, {SIGTERM, {}, 3}};
  // Each signal is answered on standard output; the second only once the
  // first's answer is there, the file then holding its three bytes.
  const std::string script = "trap 'printf int' INT; trap 'printf term; exit 7' TERM; printf ab >" +
                             marker.string() + "; sleep 0.2; printf c >>" + marker.string() +
                             "; while :; do sleep 0.01; done";
  RunResult r = run_shell(script, options);
  EXPECT_EQ(r.signals_sent, 2u);
  EXPECT_EQ(r.standard_output, "intterm");
  EXPECT_EQ(r.exit_status, 7);

  // A run that ends first sends nothing.
  options.signals = {{SIGINT, marker, 100}};
  r = run_shell("exit 0", options);
  EXPECT_EQ(r.signals_sent, 0u);
  EXPECT_EQ(r.exit_status, 0);
}

TEST(ProgramRunner, ReaderThatStallsOrClosesItsPipe) {
  // Stalled: the writer blocks with most of its output unread, until the
  // last signal ends it.
  RunOptions stalled;
  stalled.timeout = std::chrono::seconds(10);
  stalled.stall_output_after = 1;
  stalled.signals = {{SIGCONT, {}, 1}, {SIGTERM, {}, 1}};
  RunResult r = run_shell("exec head -c 10000000 /dev/zero", stalled);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_LT(r.standard_output.size(), 10000000u);

  // Closed: the writer's next write meets a pipe without a reader.
  RunOptions closed;
  closed.timeout = std::chrono::seconds(10);
  closed.close_output_after = 10;
  r = run_shell("exec yes", closed);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_GE(r.standard_output.size(), 10u);
}

TEST(ProgramRunner, StandardOutputIntoAFileWithoutEmptyingIt) {
  TemporaryDirectory directory;
  write_file_bytes(directory / "out", to_bytes("WXYZ"));
  RunOptions options;
  options.standard_output_file = directory / "out";
  RunResult r = run_shell("printf ab; printf e >&2", options);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(r.standard_error, "e");
  Bytes written = read_file_bytes(directory / "out");
  EXPECT_EQ(std::string(written.begin(), written.end()), "abYZ");
}

TEST(ProgramRunner, MissingBinaryThrows) {
  EXPECT_THROW(run_program_at("/nonexistent/pawnshift", {}), std::system_error);
}

}  // namespace
