#include "driver/option_scan.h"

namespace {

bool is_operand(const std::string& element) { return element.size() < 2 || element[0] != '-'; }

}  // namespace

OptionScan scan_options(const std::vector<std::string>& arguments, std::string_view letters,
                        bool in_order) {
  OptionScan scan;
  const std::string program = arguments.empty() ? std::string() : arguments[0];
  size_t option_elements = 0;
  size_t at = 1;
  while (at < arguments.size()) {
    const std::string& element = arguments[at];
    if (element == "--") {
      ++option_elements;
      ++at;
      break;
    }
    if (is_operand(element)) {
      if (in_order) break;
      scan.operands.push_back(element);
      ++at;
      continue;
    }
    // A cluster of letters; the first that takes an argument takes the
    // rest of the element, or else the next element.
    ++option_elements;
    ++at;
    for (size_t letter_at = 1; letter_at < element.size(); ++letter_at) {
      const char letter = element[letter_at];
      const size_t found =
          letter == ':' || letter == ';' ? std::string_view::npos : letters.find(letter);
      ScannedOption option;
      if (found == std::string_view::npos) {
        option.letter = '?';
        option.complaint = program + ": invalid option -- '" + letter + "'\n";
        scan.options.push_back(std::move(option));
        continue;
      }
      option.letter = letter;
      const bool takes_argument = found + 1 < letters.size() && letters[found + 1] == ':';
      if (!takes_argument) {
        scan.options.push_back(std::move(option));
        continue;
      }
      if (letter_at + 1 < element.size()) {
        option.argument = element.substr(letter_at + 1);
      } else if (at < arguments.size()) {
        option.argument = arguments[at];
        ++option_elements;
        ++at;
      } else {
        option.letter = '?';
        option.complaint = program + ": option requires an argument -- '" + letter + "'\n";
      }
      scan.options.push_back(std::move(option));
      break;
    }
  }
  for (; at < arguments.size(); ++at) scan.operands.push_back(arguments[at]);
  scan.first_operand_index = 1 + option_elements;
  return scan;
}
