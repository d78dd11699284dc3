#include "driver/progress_counter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/captured_output.h"

TEST(ProgressCounter, EveryGameIntoAFile) {
  CapturedOutput captured;
  OutputFile console(1024);
  console.attach(captured.descriptor());
  ProgressCounter counter = make_progress_counter(console);
  ASSERT_FALSE(counter.terminal);
  for (uint32_t game = 1; game <= 3; ++game) show_progress(counter, game);
  settle_progress(counter);
  console.flush();
  EXPECT_EQ(captured.text(), "\rGame# 1\rGame# 2\rGame# 3");
}

// The console moves to another descriptor (with -o -, to standard error):
// the counter then asks whether that one is a terminal.
TEST(ProgressCounter, FollowsTheConsoleToAnotherDescriptor) {
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  int terminal_side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal_side, 0);
  CapturedOutput captured;
  OutputFile console(1024);
  console.attach(captured.descriptor());
  ProgressCounter counter = make_progress_counter(console);
  EXPECT_FALSE(counter.terminal);
  console.attach(terminal_side);
  follow_console(counter);
  EXPECT_TRUE(counter.terminal);
  console.attach(captured.descriptor());
  follow_console(counter);
  EXPECT_FALSE(counter.terminal);
  ::close(terminal_side);
  ::close(terminal);
}

// The counter's digits are counted up from the last game's, carries and new
// digits included, and made anew after a jump; a console buffer with little
// room left takes the text in two parts, with the same bytes.
TEST(ProgressCounter, CountedUpAcrossCarriesJumpsAndFullBuffers) {
  for (size_t buffer_size : {1024, 40, 33}) {
    CapturedOutput captured;
    OutputFile console(buffer_size);
    console.attach(captured.descriptor());
    ProgressCounter counter = make_progress_counter(console);
    std::string expected;
    std::vector<uint32_t> games;
    for (uint32_t game = 1; game <= 1100; ++game) games.push_back(game);
    for (uint32_t game : {99999u, 100000u, 100001u, 7u, 8u, 4294967294u, 4294967295u, 0u, 1u}) {
      games.push_back(game);
    }
    for (uint32_t game : games) {
      show_progress(counter, game);
      expected += "\rGame# " + std::to_string(game);
    }
    console.flush();
    EXPECT_EQ(captured.text(), expected) << "buffer " << buffer_size;
  }
}

TEST(ProgressCounter, OnATerminalSeldomButAlwaysBeforeOtherText) {
  CapturedOutput captured;
  OutputFile console(1 << 16);
  console.attach(captured.descriptor());
  ProgressCounter counter = make_progress_counter(console);
  counter.terminal = true;  // as if standard output were a terminal
  for (uint32_t game = 1; game <= 5000; ++game) show_progress(counter, game);
  settle_progress(counter);  // e.g. before a diagnostic or the summary
  console.flush();
  const std::string text = captured.text();
  EXPECT_EQ(text.substr(0, 8), "\rGame# 1");
  EXPECT_LT(std::count(text.begin(), text.end(), '\r'), 100);  // not one per game
  const std::string last = "\rGame# 5000";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  // Settling again writes nothing more.
  settle_progress(counter);
  console.flush();
  EXPECT_EQ(captured.text(), text);
}
