// Made-up, deterministic names for the benchmark library: players, sites,
// events, openings and annotators, built from syllable tables that include
// Latin-1 letters. Numbers start at 1, as in the game headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sizes of the benchmark library's groups.
inline constexpr uint32_t bench_player_count = 60000;
inline constexpr uint32_t bench_site_count = 6000;
inline constexpr uint32_t bench_event_count = 12000;
inline constexpr uint32_t bench_opening_count = 64;
inline constexpr uint32_t bench_annotator_count = 16;

// "Surname, I." of 8 to 15 bytes; its syllables and initial differ for every
// number up to 425,984.
std::string player_name(uint32_t number);
// "City CCC": a town and a three-letter country code.
std::string site_name(uint32_t number);
// "City Kind Year", e.g. a town's open or memorial of some year.
std::string event_name(uint32_t number);
std::string opening_name(uint32_t number);
std::string annotator_name(uint32_t number);

// Names 1..count of one kind, index 0 holding name 1.
std::vector<std::string> make_names(std::string (*name_of)(uint32_t), uint32_t count);
