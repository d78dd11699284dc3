// The command line's scanner run in-process on a list of arguments, the
// program's name first, as main hands it argv.
#pragma once

#include <string>
#include <vector>

#include "driver/command_line.h"

// Runs the scanner on a copy of `args` (the scan permutes it, as getopt does).
inline CommandLine parse(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(args.size()), argv.data());
}
