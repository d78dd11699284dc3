// The command line's options, scanned as the GNU C library's getopt scans
// them, on every platform: options may come after the operands (the
// elements are taken as if permuted, options first) unless POSIXLY_CORRECT
// is set, "--" ends the options, and a wrong option gets getopt's own
// complaint, byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ScannedOption {
  char letter = 0;        // '?' for an unknown option or one without its argument
  std::string argument;   // of an option that takes one
  std::string complaint;  // with '?': the message for standard error
};

struct OptionScan {
  std::vector<ScannedOption> options;  // in the order they were given
  std::vector<std::string> operands;   // the other elements, in order
  // Where the first operand stands once the options are taken out, as
  // getopt's optind leaves it: 1 plus the elements the options took.
  size_t first_operand_index = 1;
};

// Scans `arguments` (argv, program name first) against `letters`, getopt's
// option string (a letter followed by ':' takes an argument). Permutes as
// getopt does unless `in_order` (POSIXLY_CORRECT): then the options end at
// the first operand.
OptionScan scan_options(const std::vector<std::string>& arguments, std::string_view letters,
                        bool in_order);
