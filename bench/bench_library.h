// The benchmark database's name library: 60,000 players, 6,000 sites,
// 12,000 events, a few openings and annotators, each group as its pointers,
// strings and index parts.
#pragma once

#include <string>

#include "library_file.h"

LibraryParts make_bench_library_parts();
// Writes the library to `path`; false with a reason in `error`.
bool write_bench_library(const std::string& path, std::string& error);
