// The command line and the console texts that belong to it: options into
// RunSettings, the usage text and the banner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/output_file.h"

struct RunSettings {
  int32_t first_game = 1;
  int32_t last_game = 0;  // 0: up to the last game
  bool ignore_errors = false;
  int16_t max_errors = 10;
  bool save_errors = false;
  std::string error_base_argument;
  bool standard_export = false;  // -s: the PGN standard's export format
  std::string charset;           // -c: the names' charset, converted to UTF-8; empty: bytes kept
  bool has_output = false;       // -o given
  std::string output_argument;   // -o: where the PGN goes, "-" for standard output
  int32_t jobs = 0;              // -j: threads that convert games; 0 one per processor
};

// The threads that convert games: `jobs` when it is 1 or more (at most
// 256), otherwise one per processor the process may run on.
size_t conversion_threads(const RunSettings& settings);

struct CommandLine {
  RunSettings settings;
  std::string database_argument;
  bool options_consumed = false;  // option scanning took at least one element
};

// Scans the options as the C library's getopt does (see option_scan.h);
// `argv` is left as it is. A wrong option's complaint goes to standard error.
// Raises ProcessExit with status 0 and the usage text for -h or when no
// database argument is given.
CommandLine parse_command_line(int argc, char** argv);

std::string usage_text(const char* program_name);
void print_banner(OutputFile& console, const std::string& database_path,
                  const std::string& pgn_path);
