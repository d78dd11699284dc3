// The tables of the charset detection: what each character is in a name, how
// likely each pair of letters is, and the weights of the rules that judge a
// reading. The first two are generated (src/charset/tables/); the weights
// are set here by hand.
#pragma once

#include <cstddef>
#include <cstdint>

enum class SymbolKind : uint8_t {
  separator,  // blank, punctuation, digit: a boundary between words
  letter,
  symbol,  // currency, signs, superscripts: rare in a name
  never,   // controls, maths, box drawing: no name holds them
};

enum class Script : uint8_t { none, latin, cyrillic, greek };

// One character as the detection sees it; `letter` is its lower-case form's
// place in the letter alphabet (0 for anything but a letter).
struct DetectionSymbol {
  uint16_t code_point;
  SymbolKind kind;
  uint8_t letter;
  bool upper;
  Script script;
};

// The regions whose names the letter pairs were counted from, one word list
// each; every candidate is scored by its own region's pairs.
enum class NameRegion : uint8_t { western, central, cyrillic };

// The sizes the generator prints; the generated file checks them.
inline constexpr size_t detection_symbol_count = 507;
inline constexpr size_t letter_count = 145;  // the boundary and 144 letters
inline constexpr size_t name_region_count = 3;

// ASCII and every character of a candidate's upper half, by code point.
extern const DetectionSymbol detection_symbols[detection_symbol_count];
// 4 * log2 P(second | first) over the alphabet, 0 the boundary, in each
// region's names.
using PairScores = int8_t[letter_count][letter_count];
extern const PairScores letter_pair_scores[name_region_count];

// The rules' weights, in the pair scores' units (a quarter of a bit): what a
// pair of characters costs beside its letters' own score.
struct RuleWeights {
  int never_character;          // a control, maths or box-drawing character
  int symbol_beside_letter;     // a sign touching a letter
  int symbol_alone;             // a sign between blanks or punctuation
  int upper_after_lower;        // a capital inside a word
  int lower_after_blank;        // a word that starts in lower case
  int mixed_scripts;            // a Latin letter touching a Cyrillic one
  int separator_beside_letter;  // upper-half punctuation touching a letter
  // A name judged alone: a pair at or below `implausible_pair` has it read
  // again by its region's candidates, and another reading must beat the
  // library's by `other_reading_margin` to be taken. A reading that breaks a
  // rule (a sign inside the name, a capital after a lower-case letter, mixed
  // scripts) is clear evidence: every candidate reads it again, and
  // `rule_breaking_margin` is enough.
  int implausible_pair;
  int other_reading_margin;
  int rule_breaking_margin;
};
inline constexpr RuleWeights rule_weights = {
    -64,  // never_character: 16 bits
    -64,  // symbol_beside_letter
    -16,  // symbol_alone
    -24,  // upper_after_lower
    -12,  // lower_after_blank
    -48,  // mixed_scripts
    -40,  // separator_beside_letter
    -48,  // implausible_pair: 12 bits
    48,   // other_reading_margin
    16,   // rule_breaking_margin
};
