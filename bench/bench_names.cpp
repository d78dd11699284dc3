/*
 * Builds names by turning a number into indexes into syllable tables. Player, site and event names
 * pass their number through `scatter` first, then `town_word` splits the result into three table
 * indexes; the extra syllable, country, kind and year come from `field_hash` of the number.
 * Opening names index the tables directly. Nothing is kept between calls, so a name depends on its
 * number alone.
 */
#include "bench_names.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "bench_hash.h"

namespace {

// Latin-1 letters are written as octal escapes, which end after three
// digits whatever letter follows.
constexpr std::array<std::string_view, 32> first_syllables = {
    "Ka", "Be", "Dro", "Fa",  "Gu",    "Ha",    "Jo",    "Ko",  //
    "La", "Mo", "Na",  "Pe",  "Ri",    "Sa",    "Te",    "Vo",  //
    "Wi", "Za", "Bra", "Cze", "\305s", "\326r", "\311l", "Du",  //
    "El", "Fi", "Gro", "Hu",  "Ib",    "Kra",   "Lu",    "Mi"};

constexpr std::array<std::string_view, 32> middle_syllables = {
    "la",    "ne",    "ri", "\361o", "va",    "\366n", "ma", "ko",  //
    "be",    "\351r", "ta", "si",    "ro",    "\344l", "de", "mi",  //
    "nu",    "\347a", "pe", "lo",    "\374s", "za",    "ki", "go",  //
    "\370r", "ba",    "vi", "\345n", "te",    "ho",    "fa", "ru"};

constexpr std::array<std::string_view, 16> last_syllables = {
    "v",   "ski",  "son", "ez",  "ov", "ic",   "\341n", "er",  //
    "sen", "escu", "off", "ini", "ak", "\351", "ard",   "is"};

constexpr std::array<std::string_view, 24> country_codes = {
    "AUT", "BEL", "BUL", "CRO", "CZE", "DEN", "ENG", "ESP", "FIN", "FRA", "GER", "HUN",
    "ISL", "ITA", "LAT", "NED", "NOR", "POL", "POR", "ROU", "SRB", "SUI", "SWE", "TUR"};

constexpr std::array<std::string_view, 12> event_kinds = {
    "Open",  "Memorial", "Ch",  "Cup",  "Masters", "Blitz",
    "Rapid", "Festival", "Int", "Team", "Jr Ch",   "Simul"};

constexpr std::array<std::string_view, 8> opening_kinds = {
    "Gambit", "Defence", "Attack", "Variation", "System", "Opening", "Counter", "Line"};

// A table one entry short would leave an empty syllable at its end.
template <size_t size>
constexpr bool all_filled(const std::array<std::string_view, size>& table) {
  for (std::string_view entry : table) {
    if (entry.empty()) return false;
  }
  return true;
}
static_assert(all_filled(first_syllables) && all_filled(middle_syllables) &&
              all_filled(last_syllables) && all_filled(country_codes) && all_filled(event_kinds) &&
              all_filled(opening_kinds));

// These factors, and the literals in `town_word`, repeat the sizes of the syllable tables; a table
// that changes size needs both changed with it.
constexpr uint32_t syllable_combinations = 32 * 32 * 16;  // first x middle x last
constexpr uint32_t initial_count = 26;
// 16,384 x 26 = 425,984, well above the 60,016 numbers that players and annotators use together.
constexpr uint32_t player_combinations = syllable_combinations * initial_count;

// Multiplying by a number prime to the modulus is a bijection, so distinct
// numbers keep distinct names while neighbours look unrelated.
uint32_t scatter(uint32_t index, uint32_t multiplier, uint32_t modulus) {
  // The product needs 64 bits: 425,983 x 40503 is about 1.7e10, and wrapping it at 32 bits would
  // break the bijection.
  return static_cast<uint32_t>((static_cast<uint64_t>(index) * multiplier + 12345) % modulus);
}

// A word of first, middle and last syllable from a combination number
// below `syllable_combinations`.
std::string town_word(uint32_t combination) {
  // The lowest digit picks the first syllable. Combination 12345 gives indexes 25, 1 and 12, so
  // "Fi", "ne", "ak": "Fineak".
  std::string word(first_syllables[combination % 32]);
  word += middle_syllables[(combination / 32) % 32];
  word += last_syllables[(combination / 1024) % 16];
  return word;
}

}  // namespace

std::string player_name(uint32_t number) {
  // 40503 is prime to 2^15 x 13, the number of combinations.
  const uint32_t combination = scatter(number - 1, 40503, player_combinations);
  std::string name = town_word(combination % syllable_combinations);
  if (field_hash(number, 1) % 3 == 0) {
    // The extra syllable goes in front of the last one, whose length varies from 1 to 4 bytes. Its
    // index can be taken from the full combination because 16,384 is a multiple of 16 x 1024, so
    // the initial drops out.
    name.insert(name.size() - last_syllables[(combination / 1024) % 16].size(),
                middle_syllables[field_hash(number, 2) % 32]);
  }
  name += ", ";
  name += static_cast<char>('A' + combination / syllable_combinations);
  name += '.';
  return name;
}

std::string site_name(uint32_t number) {
  // 7919 is odd and so prime to 2^14, which gives all 6,000 sites different towns.
  std::string name = town_word(scatter(number - 1, 7919, syllable_combinations));
  name += ' ';
  name += country_codes[field_hash(number, 3) % country_codes.size()];
  return name;
}

std::string event_name(uint32_t number) {
  std::string name = town_word(scatter(number - 1, 4099, syllable_combinations));
  name += ' ';
  name += event_kinds[field_hash(number, 4) % event_kinds.size()];
  name += ' ';
  // Years run from 1900 to 2024.
  name += std::to_string(1900 + field_hash(number, 5) % 125);
  return name;
}

std::string opening_name(uint32_t number) {
  // All three indexes repeat every 32 numbers, so openings 1 and 33 have the same name.
  std::string name(first_syllables[number % 32]);
  name += last_syllables[(number / 2) % 16];
  name += ' ';
  name += opening_kinds[(number / 4) % opening_kinds.size()];
  return name;
}

// Annotators take player numbers 60,001 to 60,016, just past the real players, so they share no
// player's combination.
std::string annotator_name(uint32_t number) { return player_name(bench_player_count + number); }

std::vector<std::string> make_names(std::string (*name_of)(uint32_t), uint32_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (uint32_t number = 1; number <= count; ++number) names.push_back(name_of(number));
  return names;
}
