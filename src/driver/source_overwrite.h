// The run's guard against writing over what it reads: neither the error
// database nor the output may be created over a source file, nor the output
// over the error database.
#pragma once

#include <string>

#include "platform/platform.h"

// Empty when no existing error database file is one of the source's files,
// or the run's output file `output_path` (empty when the output is no file
// by name); otherwise the console message naming both, and the run must end
// with status 1 before anything is written.
std::string find_source_overwrite(const std::string& source_base_name,
                                  const std::string& error_base_name,
                                  const std::string& output_path);

// Where the run writes its PGN, as the overwrite checks see it.
struct RunOutput {
  std::string name;  // as messages call it
  std::string path;  // the file created; empty when the PGN goes to `descriptor`
  // The open file the PGN goes to (standard output).
  platform::FileHandle descriptor = platform::no_file;
};

// Empty when the output is none of the source's files and, when
// `error_base_name` is not empty, none of the error database's, those still
// to be created included; otherwise the console message naming both, and the
// run must end with status 1 before anything is written.
std::string find_output_overwrite(const RunOutput& output, const std::string& source_base_name,
                                  const std::string& error_base_name);
