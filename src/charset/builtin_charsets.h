// The code pages that the program carries in its own source, the same on
// every platform, the names they answer to, and the candidates of -c auto.
// Generated into builtin_charsets.cpp by src/charset/tables/
// make_charset_tables.py from glibc's iconv; the sizes here are the ones it
// printed.
#pragma once

#include <cstddef>

#include "charset/charset_table.h"
#include "charset/detection_tables.h"

struct BuiltinCharset {
  const char* name;
  const CharsetTable* table;
};

// A name of a built-in code page, upper case.
struct CharsetAlias {
  const char* name;
  const CharsetTable* table;
};

// A candidate of -c auto, spelt as the console prints it, with the region
// whose names it held; each is one of the built-in code pages.
struct DetectionCandidate {
  const char* name;
  NameRegion region;
  const CharsetTable* table;
};

inline constexpr size_t builtin_charset_count = 42;
inline constexpr size_t charset_alias_count = 262;
inline constexpr size_t detection_candidate_count = 10;

extern const BuiltinCharset builtin_charsets[builtin_charset_count];
// In byte order of the names, for a binary search.
extern const CharsetAlias charset_aliases[charset_alias_count];
// In the order in which the first wins a tie: Windows before DOS before Unix
// within a region, since a tie means both read every name the same.
extern const DetectionCandidate detection_candidates[detection_candidate_count];
