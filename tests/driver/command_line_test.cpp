#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/process_exit.h"
#include "driver/parse_arguments.h"

TEST(CommandLine, Defaults) {
  CommandLine line = parse({"pawnshift", "games"});
  EXPECT_EQ(line.database_argument, "games");
  EXPECT_FALSE(line.options_consumed);
  EXPECT_EQ(line.settings.first_game, 1);
  EXPECT_EQ(line.settings.last_game, 0);
  EXPECT_FALSE(line.settings.ignore_errors);
  EXPECT_EQ(line.settings.max_errors, 10);
  EXPECT_FALSE(line.settings.save_errors);
}

TEST(CommandLine, OptionValues) {
  struct Case {
    std::vector<std::string> args;
    int32_t first, last;
    int16_t max_errors;
  };
  // A leading minus is a sign, so "-20" gives first game -20, while "5-" leaves the end at 0.
  // Unreadable numbers keep the defaults, and a second -r with only a start keeps the earlier end:
  // "2-9" then "4" gives 4 and 9. Narrowing wraps: 70000 becomes 4464 in 16 bits.
  const Case cases[] = {
      {{"p", "-r", "5-10", "db"}, 5, 10, 10},
      {{"p", "-r5-", "db"}, 5, 0, 10},
      {{"p", "-r", "5", "db"}, 5, 0, 10},
      {{"p", "-r", "-20", "db"}, -20, 0, 10},
      {{"p", "-r", "x-3", "db"}, 1, 0, 10},
      {{"p", "-r", "2-9", "-r", "4", "db"}, 4, 9, 10},
      {{"p", "-m", "abc", "db"}, 1, 0, 10},
      {{"p", "-m", "3", "db"}, 1, 0, 3},
      {{"p", "-m", "-2", "db"}, 1, 0, -2},
      {{"p", "-m", "70000", "db"}, 1, 0, static_cast<int16_t>(70000 - 65536)},
      {{"p", "-r", "4294967297-2", "db"}, 1, 2, 10},  // narrowed to 32 bits
  };
  for (const Case& c : cases) {
    CommandLine line = parse(c.args);
    EXPECT_EQ(line.settings.first_game, c.first) << c.args[1] << ' ' << c.args[2];
    EXPECT_EQ(line.settings.last_game, c.last) << c.args[1] << ' ' << c.args[2];
    EXPECT_EQ(line.settings.max_errors, c.max_errors) << c.args[1] << ' ' << c.args[2];
    EXPECT_EQ(line.database_argument, "db");
    EXPECT_TRUE(line.options_consumed);
  }
}

TEST(CommandLine, OptionsAnywhereAndTheFirstArgumentWins) {
  CommandLine line = parse({"p", "first", "-i", "second", "-e", "errs", "-m", "2"});
  EXPECT_EQ(line.database_argument, "first");
  EXPECT_TRUE(line.options_consumed);  // the name moved behind the options
  EXPECT_TRUE(line.settings.ignore_errors);
  EXPECT_TRUE(line.settings.save_errors);
  EXPECT_EQ(line.settings.error_base_argument, "errs");
  EXPECT_EQ(line.settings.max_errors, 2);

  // After "--" nothing is an option, so "-i" becomes the database name.
  CommandLine ended = parse({"p", "--", "-i"});
  EXPECT_EQ(ended.database_argument, "-i");
  EXPECT_FALSE(ended.settings.ignore_errors);

  CommandLine taken = parse({"p", "-e", "-i", "db"});  // the argument is taken even with a '-'
  EXPECT_EQ(taken.settings.error_base_argument, "-i");
  EXPECT_FALSE(taken.settings.ignore_errors);
}

TEST(CommandLine, NewOptionsAreOptionsGiven) {
  CommandLine line = parse({"p", "-s", "-c", "CP850", "-o", "-", "db"});
  EXPECT_TRUE(line.settings.standard_export);
  EXPECT_EQ(line.settings.charset, "CP850");
  EXPECT_TRUE(line.settings.has_output);
  EXPECT_EQ(line.settings.output_argument, "-");
  EXPECT_TRUE(line.options_consumed);

  CommandLine plain = parse({"p", "db"});
  EXPECT_FALSE(plain.settings.standard_export);
  EXPECT_EQ(plain.settings.charset, "");
  EXPECT_FALSE(plain.settings.has_output);

  CommandLine later = parse({"p", "-o", "a.pgn", "-o", "b.pgn", "-c", "cp437", "-c", "IBM850", "db"});
  EXPECT_EQ(later.settings.output_argument, "b.pgn");  // a later one replaces an earlier one
  EXPECT_EQ(later.settings.charset, "IBM850");
}

TEST(CommandLine, UsageEndsWithStatusZero) {
  // Usage is due with no arguments, with -h despite a database name, and with options but no name.
  for (std::vector<std::string> args : {std::vector<std::string>{"prog"},
                                        std::vector<std::string>{"prog", "-h", "db"},
                                        std::vector<std::string>{"prog", "-i"}}) {
    try {
      parse(args);
      ADD_FAILURE() << "no usage for " << args.size() << " arguments";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.status, 0);
      EXPECT_EQ(exit.console_text, usage_text("prog"));
      EXPECT_TRUE(exit.system_text.empty());
    }
  }
  EXPECT_EQ(usage_text("x").substr(0, 22), "\n\nSyntax:\nx [-i] [-r r");
}
