// The whole-conversion fuzz targets' input: a database and a choice of
// options from the same bytes, laid out in a scratch folder.
//
// Input: two option bytes, then for each member but the last a 2-byte length
// and its bytes (a length of 0xFFFF leaves the member missing); what is left
// is the ".bgb".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace conversion_input {

// The scores come last and take what is left of the input.
inline const char* const member_extensions[] = {".bfi", ".bgh", ".bba", ".lib", ".bma",
                                                ".bgm", ".bdy", ".dsc", ".ndx", ".bic",
                                                ".bid", ".bim", ".bis", ".bgb"};
constexpr size_t member_count = sizeof member_extensions / sizeof member_extensions[0];

inline const std::string& scratch_folder() {
  static const std::string folder = scratch::folder();
  return folder;
}

inline void write_member(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

// The names' charset by the second option byte's low bits: none, charsets
// that convert (one with unmapped bytes among them), the one found from the
// names, and refused ones.
inline const char* const charsets[] = {nullptr, "CP850", "CP1252",          "KOI8-R",
                                       "auto",  "UTF-8", "NO-SUCH-CHARSET", "ISO-2022-JP"};
constexpr size_t charset_count = sizeof charsets / sizeof charsets[0];

// Writes the database "db" of the scratch folder (and removes the error
// database "errs" beside it) and returns the command line, argv[0] first;
// empty when the input is too short.
inline std::vector<std::string> lay_out(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  const std::string base = scratch_folder() + "/db";
  const std::string errors = scratch_folder() + "/errs";
  uint8_t options = data[0];
  // The second byte: the charset in its low 3 bits, -s in bit 3.
  const char* charset = charsets[data[1] % charset_count];
  size_t at = 2;
  for (size_t member = 0; member < member_count; ++member) {
    std::string path = base + member_extensions[member];
    std::remove(path.c_str());
    std::remove((errors + member_extensions[member]).c_str());
    size_t length = size - at;
    if (member + 1 < member_count) {
      if (at + 2 > size) {
        write_member(path, nullptr, 0);
        continue;
      }
      length = data[at] | (data[at + 1] << 8);
      at += 2;
      if (length == 0xFFFF) continue;
      if (length > size - at) length = size - at;
    }
    write_member(path, data + at, length);
    at += length;
  }

  std::vector<std::string> args = {"pawnshift"};
  if (options & 1) args.push_back("-i");
  if (options & 2) args.push_back("-e" + errors);
  if (options & 4) args.push_back("-m" + std::to_string(static_cast<int>(options >> 5) - 2));
  if (options & 8)
    args.push_back("-r" + std::to_string(options >> 4) + "-" + std::to_string(options & 7));
  if (charset != nullptr) args.push_back(std::string("-c") + charset);
  // The PGN into a file of the scratch folder, or over an error database
  // member (refused with -e, a plain file without).
  if (options & 16) {
    args.push_back("-o" + (options & 32 ? errors + ".bgh" : scratch_folder() + "/out.pgn"));
  }
  if (data[1] & 8) args.push_back("-s");
  args.push_back(base);
  return args;
}

inline std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace conversion_input
