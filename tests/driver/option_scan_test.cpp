// The option scanner against the GNU C library's getopt, which scanned the
// command line before: for each command line, the options in order with
// their arguments, the complaints, the operands and where the first of them
// ends up must be getopt's, with and without POSIXLY_CORRECT. The command
// lines are a table of the cases that tell scanners apart, then many made
// at random from the elements that matter.
#include "driver/option_scan.h"

#include <getopt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/captured_output.h"

namespace {

constexpr const char* letters = "r:m:e:hisc:o:j:";

// What getopt made of `arguments`, in the scanner's terms; its complaints
// are caught from standard error.
OptionScan scan_with_getopt(std::vector<std::string> arguments, bool in_order) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string program = arguments[0];
  // A "+" first asks getopt for POSIXLY_CORRECT's order without the
  // environment.
  const std::string option_string = (in_order ? "+" : "") + std::string(letters);
  CapturedOutput complaints;
  const int saved_error = ::dup(2);
  ::dup2(complaints.descriptor(), 2);
  OptionScan scan;
  optind = 0;
  opterr = 1;
  size_t told = 0;
  int letter;
  while ((letter = getopt(static_cast<int>(arguments.size()), argv.data(),
                          option_string.c_str())) != -1) {
    ScannedOption option;
    option.letter = static_cast<char>(letter);
    if (letter == '?') {
      const std::string all = complaints.text();
      option.complaint = all.substr(told);
      told = all.size();
    } else if (optarg != nullptr &&
               std::string(letters).find(static_cast<char>(letter)) + 1 <
                   std::string(letters).size() &&
               letters[std::string(letters).find(static_cast<char>(letter)) + 1] == ':') {
      option.argument = optarg;
    }
    scan.options.push_back(option);
  }
  ::dup2(saved_error, 2);
  ::close(saved_error);
  scan.first_operand_index = static_cast<size_t>(optind);
  for (int at = optind; at < static_cast<int>(arguments.size()); ++at) {
    scan.operands.push_back(argv[static_cast<size_t>(at)]);
  }
  (void)program;
  return scan;
}

std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

void expect_as_getopt(const std::vector<std::string>& arguments) {
  for (bool in_order : {false, true}) {
    SCOPED_TRACE(shown(arguments) + (in_order ? " in order" : ""));
    const OptionScan expected = scan_with_getopt(arguments, in_order);
    const OptionScan scan = scan_options(arguments, letters, in_order);
    ASSERT_EQ(scan.options.size(), expected.options.size());
    for (size_t i = 0; i < scan.options.size(); ++i) {
      EXPECT_EQ(scan.options[i].letter, expected.options[i].letter) << i;
      EXPECT_EQ(scan.options[i].argument, expected.options[i].argument) << i;
      EXPECT_EQ(scan.options[i].complaint, expected.options[i].complaint) << i;
    }
    EXPECT_EQ(scan.operands, expected.operands);
    EXPECT_EQ(scan.first_operand_index, expected.first_operand_index);
  }
}

}  // namespace

TEST(OptionScan, AsGetoptOnTheCasesThatTellScannersApart) {
  const std::vector<std::vector<std::string>> cases = {
      {"pawnshift"},
      {"pawnshift", "db"},
      {"pawnshift", "db", "-i", "-j", "3"},      // options after the name
      {"pawnshift", "-is", "db"},                // a cluster
      {"pawnshift", "-j4", "-r1-5", "db"},       // arguments in the same element
      {"pawnshift", "-ij", "2", "db", "extra"},  // a cluster ending in one that takes an argument
      {"pawnshift", "-jis", "db"},               // the argument is the cluster's rest
      {"pawnshift", "db", "-m"},                 // no argument left
      {"pawnshift", "-x", "db", "-y"},           // unknown options
      {"pawnshift", "-:", "-;", "db"},           // the option string's own marks
      {"pawnshift", "--", "-i"},                 // "--" ends the options
      {"pawnshift", "a", "--", "-i", "b"},       // operands on both sides of "--"
      {"pawnshift", "-i", "--"},                 // nothing after "--"
      {"pawnshift", "-", "-i"},                  // "-" is an operand
      {"pawnshift", "", "-s", "db"},             // so is an empty element
      {"pawnshift", "--long", "db"},             // no long options: letters of a cluster
      {"pawnshift", "-o", "--", "db"},           // "--" as an option's argument
      {"pawnshift", "-e", "-i", "db"},           // an option's argument that looks like one
      {"pawnshift", "a", "b", "-i", "c", "-r", "2", "d"},
      {"pawnshift", "-hx", "db"},
      {"pawnshift", "-c", "", "db"},                    // an empty argument
      {"C:\\Chess\\pawnshift.exe", "-q", "GAMES.BFI"},  // the program's name in the complaint
  };
  for (const auto& arguments : cases) expect_as_getopt(arguments);
}

TEST(OptionScan, AsGetoptOnRandomCommandLines) {
  const std::vector<std::string> elements = {
      "db", "x.bfi", "-i", "-s", "-h", "-j", "4",  "-j2", "-r", "1-3",   "-is", "-si", "-ij",
      "-x", "-ix",   "--", "-",  "",   "-e", "-m", "-o",  "-c", "cp437", "--j", "-:",  "-ri"};
  std::mt19937 random(20270105);
  for (int line = 0; line < 2000; ++line) {
    std::vector<std::string> arguments = {"p"};
    const size_t length = random() % 7;
    for (size_t i = 0; i < length; ++i) arguments.push_back(elements[random() % elements.size()]);
    expect_as_getopt(arguments);
    if (HasFatalFailure() || HasFailure()) break;
  }
}
