// A stand-in for standard output in in-process tests: an anonymous temporary
// file whose descriptor the program's console writer is attached to, and
// whose whole content the test reads back afterwards. A file, not a pipe, so
// a long output can never block the writer.
#pragma once

#include <cstdio>
#include <string>

class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  int descriptor() const;
  // Everything written to the descriptor so far.
  std::string text() const;

 private:
  std::FILE* file_;
};
