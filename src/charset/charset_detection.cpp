#include "charset/charset_detection.h"

#include <algorithm>
#include <array>

#include "charset/builtin_charsets.h"
#include "charset/detection_tables.h"

namespace {

// A pair of bytes seen in the names, and how often.
struct SeenPair {
  uint8_t first;
  uint8_t second;
  uint32_t count;
};

std::vector<SeenPair> seen_pairs(const NameEvidence& evidence) {
  std::vector<SeenPair> pairs;
  for (unsigned index = 0; index < evidence.pair_counts.size(); ++index) {
    if (evidence.pair_counts[index] == 0) continue;
    pairs.push_back({static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index & 0xFF),
                     evidence.pair_counts[index]});
  }
  return pairs;
}

// Calls `visit(first, second)` for each pair of neighbouring bytes of a name
// of which one is 0x80 or above, the name's start and end counted as a blank
// before and after it: the pairs that tell the candidates apart.
template <typename Visit>
void for_each_upper_half_pair(const uint8_t* text, size_t length, Visit&& visit) {
  uint8_t previous = ' ';
  for (size_t i = 0; i <= length; ++i) {
    const uint8_t byte = i < length ? text[i] : ' ';
    if ((previous | byte) & 0x80) visit(previous, byte);
    previous = byte;
  }
}

constexpr DetectionSymbol never_symbol{0, SymbolKind::never, 0, false, Script::none};

uint32_t code_point_of(const Utf8Char& utf8) {
  const auto byte = [&](int i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(utf8.bytes[i]));
  };
  switch (utf8.length) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return 0xFFFD;
  }
}

const DetectionSymbol& symbol_of(uint32_t code_point) {
  const DetectionSymbol* end = detection_symbols + detection_symbol_count;
  const DetectionSymbol* found = std::lower_bound(
      detection_symbols, end, code_point,
      [](const DetectionSymbol& symbol, uint32_t point) { return symbol.code_point < point; });
  return found != end && found->code_point == code_point ? *found : never_symbol;
}

// Each byte's character under `charset`, as the detection sees it.
SymbolTable symbols_of(const CharsetTable& charset) {
  SymbolTable symbols;
  for (unsigned byte = 0; byte < 256; ++byte) {
    symbols[byte] =
        symbol_of(byte < 0x80 ? byte : code_point_of(utf8_of(charset, static_cast<uint8_t>(byte))));
  }
  return symbols;
}

const PairScores& pair_scores_of(const CandidateReading& reading) {
  return letter_pair_scores[static_cast<size_t>(reading.candidate->region)];
}

bool is_letter(const DetectionSymbol& symbol) { return symbol.kind == SymbolKind::letter; }

// The score of `second` following `first` (bytes `first_byte`, `second_byte`),
// one of them from the upper half: the letters' pair score in `pairs`, and
// the rules.
int pair_score(const PairScores& pairs, const DetectionSymbol& first,
               const DetectionSymbol& second, uint8_t first_byte, uint8_t second_byte) {
  const RuleWeights& weights = rule_weights;
  if (first.kind == SymbolKind::never || second.kind == SymbolKind::never) {
    return weights.never_character;
  }
  if (first.kind == SymbolKind::symbol || second.kind == SymbolKind::symbol) {
    return is_letter(first) || is_letter(second) ? weights.symbol_beside_letter
                                                 : weights.symbol_alone;
  }
  // Separators are word boundaries, letter 0.
  int score = pairs[first.letter][second.letter];
  if (is_letter(first) && is_letter(second)) {
    if (first.script != second.script) score += weights.mixed_scripts;
    if (second.upper && !first.upper) score += weights.upper_after_lower;
  } else if (is_letter(first) || is_letter(second)) {
    const bool upper_half_separator = is_letter(first) ? second_byte >= 0x80 : first_byte >= 0x80;
    if (upper_half_separator) score += weights.separator_beside_letter;
    if (first_byte == ' ' && second_byte >= 0x80 && !second.upper) {
      score += weights.lower_after_blank;
    }
  }
  return score;
}

int64_t score_of_pairs(const std::vector<SeenPair>& seen, const SymbolTable& symbols,
                       const PairScores& pairs) {
  int64_t score = 0;
  for (const SeenPair& pair : seen) {
    score += int64_t{pair.count} * pair_score(pairs, symbols[pair.first], symbols[pair.second],
                                              pair.first, pair.second);
  }
  return score;
}

// Whether the pair `first`, `second` breaks a rule that the names of every
// region keep: a letter touching one of another script, or a capital after a
// lower-case letter.
bool breaks_letter_rule(const DetectionSymbol& first, const DetectionSymbol& second) {
  if (!is_letter(first) || !is_letter(second)) return false;
  return first.script != second.script || (second.upper && !first.upper);
}

// One name as a candidate reads it: its score, its pairs as
// `add_name_evidence` counts them; its least plausible pair's score; and
// whether it breaks a rule (a sign, punctuation or a character no name holds
// from the upper half, or a letter rule), which a name of any region keeps.
struct NameReading {
  int score = 0;
  int worst = 0;
  bool breaks_rule = false;
};

NameReading read_name(const uint8_t* text, size_t length, const CandidateReading& candidate) {
  const SymbolTable& symbols = candidate.symbols;
  const PairScores& pairs = pair_scores_of(candidate);
  NameReading reading;
  for_each_upper_half_pair(text, length, [&](uint8_t first, uint8_t second) {
    const int pair = pair_score(pairs, symbols[first], symbols[second], first, second);
    reading.score += pair;
    reading.worst = std::min(reading.worst, pair);
    reading.breaks_rule = reading.breaks_rule || (second >= 0x80 && !is_letter(symbols[second])) ||
                          breaks_letter_rule(symbols[first], symbols[second]);
  });
  return reading;
}

}  // namespace

void add_name_evidence(NameEvidence& evidence, const uint8_t* text, size_t length) {
  uint8_t upper_half = 0;
  for (size_t i = 0; i < length; ++i) upper_half |= text[i];
  if (upper_half < 0x80) return;
  ++evidence.names_with_upper_half;
  for_each_upper_half_pair(text, length, [&](uint8_t first, uint8_t second) {
    ++evidence.pair_counts[first << 8 | second];
  });
}

CandidateReadings candidate_readings() {
  CandidateReadings readings;
  readings.reserve(detection_candidate_count);
  for (const DetectionCandidate& candidate : detection_candidates) {
    readings.push_back({&candidate, symbols_of(*candidate.table)});
  }
  return readings;
}

const char* name_of(const DetectedCharset& detected) {
  return detected.converts ? detection_candidates[detected.candidate].name : "ASCII";
}

const CharsetTable* table_of(const DetectedCharset& detected) {
  return detected.converts ? detection_candidates[detected.candidate].table : nullptr;
}

DetectedCharset detect_charset(const NameEvidence& evidence, const CandidateReadings& readings) {
  DetectedCharset best;
  if (evidence.names_with_upper_half == 0) return best;
  const std::vector<SeenPair> pairs = seen_pairs(evidence);
  int64_t best_score = 0;
  for (size_t reading = 0; reading < readings.size(); ++reading) {
    const int64_t score =
        score_of_pairs(pairs, readings[reading].symbols, pair_scores_of(readings[reading]));
    if (!best.converts || score > best_score) {
      best = {true, reading};
      best_score = score;
    }
  }
  return best;
}

size_t best_reading_of_name(const CandidateReadings& readings, size_t chosen, const uint8_t* text,
                            size_t length) {
  const NameReading chosen_reading = read_name(text, length, readings[chosen]);
  // A name the chosen charset reads plausibly keeps it; only one that breaks
  // a rule or holds a pair no name has is judged again.
  if (!chosen_reading.breaks_rule && chosen_reading.worst > rule_weights.implausible_pair) {
    return chosen;
  }
  // Rare pairs alone are weak evidence in a single name, found in the rare
  // names of every region: they let only the chosen charset's region read it
  // again, since another region's pairs would often score such a name higher.
  const NameRegion chosen_region = readings[chosen].candidate->region;
  size_t best = chosen;
  int best_score = chosen_reading.score + (chosen_reading.breaks_rule
                                               ? rule_weights.rule_breaking_margin
                                               : rule_weights.other_reading_margin);
  for (size_t reading = 0; reading < readings.size(); ++reading) {
    if (!chosen_reading.breaks_rule && readings[reading].candidate->region != chosen_region) {
      continue;
    }
    const int score = read_name(text, length, readings[reading]).score;
    if (score > best_score) {
      best = reading;
      best_score = score;
    }
  }
  return best;
}
