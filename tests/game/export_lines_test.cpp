#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/export_movetext.h"

namespace {

// The lines that filling gives for `tokens` laid out with one blank before
// each, as the export writes them.
std::string wrapped(const std::vector<std::string>& tokens) {
  std::string text;
  for (const std::string& token : tokens) text += " " + token;
  wrap_export_lines(text.data(), text.data() + text.size());
  return text;
}

// Tokens filling one line of exactly `length` characters.
std::vector<std::string> line_of(size_t length) {
  std::vector<std::string> tokens;
  size_t used = 0;
  while (used + 10 < length) {
    tokens.emplace_back(9, 'a');  // nine characters and the blank after them
    used += 10;
  }
  tokens.emplace_back(length - used, 'b');
  return tokens;
}

std::vector<std::string> then(std::vector<std::string> tokens, const std::string& next) {
  tokens.push_back(next);
  return tokens;
}

std::string joined(const std::vector<std::string>& tokens) {
  std::string text;
  for (const std::string& token : tokens) text += (text.empty() ? "" : " ") + token;
  return text;
}

}  // namespace

// Each line takes the tokens that fit in 79 characters; the first token's
// blank becomes the empty line after the tags, and a token longer than a
// line stands on a line of its own.
TEST(ExportLines, FillsLinesUpToSeventyNineCharacters) {
  const std::string line79 = joined(line_of(79));
  const std::string line78 = joined(line_of(78));
  const std::string long_token(85, 'L');
  struct Case {
    std::vector<std::string> tokens;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {{"1.", "e4", "1-0"}, "\n1. e4 1-0"},
      {line_of(79), "\n" + line79},
      {then(line_of(79), "x"), "\n" + line79 + "\nx"},
      {then(line_of(78), "x"), "\n" + line78 + "\nx"},
      {then(line_of(77), "x"), "\n" + joined(line_of(77)) + " x"},
      {{"a", long_token, "b"}, "\na\n" + long_token + "\nb"},
      {{long_token}, "\n" + long_token},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapped(c.tokens), c.lines) << joined(c.tokens);
}
