// The names that a library merged from several sources holds in a charset
// other than the one of most of its names: for each group of names
// (players, sites, events) and number, the table to read the name with.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "charset/charset_table.h"

struct NameCharsets {
  std::vector<CharsetTable> tables;  // the other charsets
  // [group][number]: 0 for the library's charset, k for tables[k - 1]; a
  // number past the end reads in the library's charset.
  std::array<std::vector<uint8_t>, 3> table_of;
};

inline const CharsetTable* charset_of_name(const NameCharsets& charsets,
                                           const CharsetTable* library_charset, int group,
                                           uint16_t number) {
  const std::vector<uint8_t>& of = charsets.table_of[static_cast<size_t>(group)];
  if (number >= of.size() || of[number] == 0) return library_charset;
  return &charsets.tables[of[number] - 1u];
}
