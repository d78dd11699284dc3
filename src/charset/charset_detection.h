// Finds the charset in which a name library's names were typed, from the
// names themselves: each candidate's reading of the names is scored by how
// plausible it is as names (detection_tables.h), and the best reading wins.
// Only the upper half's bytes (0x80 to 0xFF) and their neighbours tell the
// candidates apart, so the evidence is the count of each pair of bytes that
// holds one of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "charset/builtin_charsets.h"
#include "charset/detection_tables.h"

struct NameEvidence {
  // [first * 256 + second]: pairs with a byte of 0x80 or above, a name's
  // start and end counted as a blank before and after it.
  std::vector<uint32_t> pair_counts = std::vector<uint32_t>(256 * 256);
  uint32_t names_with_upper_half = 0;
};

// Adds one name (each distinct name once) to the evidence.
void add_name_evidence(NameEvidence& evidence, const uint8_t* text, size_t length);

using SymbolTable = std::array<DetectionSymbol, 256>;

// A candidate (its name, region and table) with what each of its bytes is in
// a name; one for each of `detection_candidates`, in its order, so that a
// reading's place is its candidate's. Built once for a run.
struct CandidateReading {
  const DetectionCandidate* candidate;
  SymbolTable symbols;
};
using CandidateReadings = std::vector<CandidateReading>;
CandidateReadings candidate_readings();

struct DetectedCharset {
  bool converts = false;  // false for ASCII: the bytes are kept as they are
  size_t candidate = 0;   // when it converts: its place in `detection_candidates`
};

// "ASCII" when no name has a byte above 0x7F, else the candidate's name.
const char* name_of(const DetectedCharset& detected);
// The candidate's table; nullptr for ASCII.
const CharsetTable* table_of(const DetectedCharset& detected);

// The candidate whose reading scores best, the first in
// `detection_candidates` on a tie; ASCII when no name has an upper-half byte.
DetectedCharset detect_charset(const NameEvidence& evidence, const CandidateReadings& readings);

// For a library merged from sources of several charsets: the reading that
// reads this one name clearly better than the `chosen` one does, or `chosen`.
// Only a name that the chosen reading makes implausible is judged again, and
// only by the chosen one's region unless that reading breaks a rule.
size_t best_reading_of_name(const CandidateReadings& readings, size_t chosen, const uint8_t* text,
                            size_t length);
