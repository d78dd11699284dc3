// The fuzz targets' scratch folder: one per process, made on first use in the
// system's temporary folder, reused by every input and removed with all it
// holds when the process ends. libFuzzer ends a run with exit(), so only an
// atexit handler, not a destructor, gets to clean up.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace scratch {

// A plain array, not a std::string: it must outlive the static destructors
// that run before the atexit handler.
inline char folder_path[4096];

inline void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_path, ignored);
}

inline const char* folder() {
  static const bool made = [] {
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) temp = "/tmp";
    const std::string pattern = (temp / "pawnshift-fuzz-XXXXXX").string();
    if (pattern.size() >= sizeof folder_path) {
      std::fprintf(stderr, "temporary folder name too long: %s\n", pattern.c_str());
      abort();
    }
    std::memcpy(folder_path, pattern.c_str(), pattern.size() + 1);
    if (mkdtemp(folder_path) == nullptr) {
      std::perror(pattern.c_str());
      abort();
    }
    atexit(remove_folder);
    return true;
  }();
  (void)made;
  return folder_path;
}

}  // namespace scratch
