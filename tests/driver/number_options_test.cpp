// The numbers of -r, -m and -j read as the C library's sscanf read them on
// Linux ("%ld-%ld" and "%d", long of 64 bits), which the program no longer
// calls, so that they read the same where long has 32 bits: a table of the
// texts that tell readers apart, then many made at random.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/parse_arguments.h"

namespace {

void expect_as_sscanf(const std::string& text) {
  SCOPED_TRACE("[" + text + "]");
  const RunSettings defaults;
  long first = defaults.first_game;
  long last = defaults.last_game;
  std::sscanf(text.c_str(), "%ld-%ld", &first, &last);
  int max_errors = defaults.max_errors;
  std::sscanf(text.c_str(), "%d", &max_errors);
  int jobs = defaults.jobs;
  std::sscanf(text.c_str(), "%d", &jobs);

  const RunSettings settings = parse({"p", "-r", text, "-m", text, "-j", text, "db"}).settings;
  EXPECT_EQ(settings.first_game, static_cast<int32_t>(first));
  EXPECT_EQ(settings.last_game, static_cast<int32_t>(last));
  EXPECT_EQ(settings.max_errors, static_cast<int16_t>(max_errors));
  EXPECT_EQ(settings.jobs, jobs);
}

}  // namespace

TEST(NumberOptions, ReadAsSscanfReadThem) {
  static_assert(sizeof(long) == 8, "the reference is a 64-bit long");
  for (const char* text : {"5-10",
                           "5-",
                           "5",
                           "-20",
                           "x-3",
                           "+5-+7",
                           "5 -7",
                           "5- 7",
                           " \t12-\n13",
                           "-5--7",
                           "0x10",
                           "007-010",
                           "",
                           "-",
                           "+",
                           "- 5",
                           "4294967297-2",
                           "2147483648-2147483649",
                           "9223372036854775807-9223372036854775808",
                           "99999999999999999999-1",
                           "-9223372036854775808--9223372036854775809",
                           "-99999999999999999999",
                           "70000",
                           "99999999999",
                           "12abc-3",
                           "1-2-3",
                           "\v\f\r9"}) {
    expect_as_sscanf(text);
  }
}

TEST(NumberOptions, ReadAsSscanfReadThemAtRandom) {
  const std::string letters = "0123456789999-- +\tx";
  std::mt19937 random(5);
  for (int round = 0; round < 3000 && !HasFailure(); ++round) {
    std::string text;
    const size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
    expect_as_sscanf(text);
  }
}
