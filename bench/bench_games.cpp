#include "bench_games.h"

#include "bench_hash.h"
#include "bench_names.h"
#include "little_endian.h"

namespace {

// Fields of a game that draw on their own hash.
enum GameField : uint32_t {
  white_field = 101,
  black_field,
  result_field,
  year_field,
  site_field,
  event_field,
  round_field,
  eco_field,
  capture_field,
};

// Out of every 5 games, one is an opening line: complete games average about
// 105 half-moves and opening lines 10, so a game averages about 86.
constexpr uint64_t cycle_length = 5;

const CorpusGame& pick_score(const CorpusScores& corpus, uint64_t game_index) {
  const auto& complete = corpus.complete_games;
  const auto& openings = corpus.opening_lines;
  if (openings.empty()) return complete[game_index % complete.size()];
  const uint64_t cycle = game_index / cycle_length;
  const uint64_t place = game_index % cycle_length;
  if (place == cycle_length - 1) return openings[cycle % openings.size()];
  return complete[(cycle * (cycle_length - 1) + place) % complete.size()];
}

// 1-0 38 %, draw 34 %, 0-1 26 %, no result 2 %.
int16_t pick_result(uint64_t hash) {
  const uint64_t share = hash % 100;
  if (share < 38) return 2;
  if (share < 72) return 1;
  if (share < 98) return 3;
  return 4;
}

// Mostly valid ECO words; one in twenty is 0 (no ECO tag) and a quarter of
// the rest have no sub-code.
uint16_t pick_eco(uint64_t hash) {
  if (hash % 20 == 0) return 0;
  const uint32_t letter = 1 + static_cast<uint32_t>((hash >> 8) % 5);
  const uint32_t number = static_cast<uint32_t>((hash >> 16) % 100);
  const uint32_t sub_code =
      (hash >> 24) % 4 == 0 ? 0 : 1 + static_cast<uint32_t>((hash >> 32) % 62);
  return static_cast<uint16_t>(letter << 13 | number << 6 | sub_code);
}

// A name number of 1..count, or 0 ("?") once in `none_every` games.
uint16_t pick_name(uint64_t hash, uint32_t count, uint32_t none_every) {
  if (none_every != 0 && hash % none_every == 0) return 0;
  return static_cast<uint16_t>(1 + (hash >> 16) % count);
}

}  // namespace

void make_bench_game(const CorpusScores& corpus, uint64_t game_index, BenchGame& game) {
  game.source = &pick_score(corpus, game_index);

  const uint16_t white = pick_name(field_hash(game_index, white_field), bench_player_count, 0);
  uint16_t black = pick_name(field_hash(game_index, black_field), bench_player_count, 0);
  if (black == white) black = static_cast<uint16_t>(white % bench_player_count + 1);
  const uint64_t year_hash = field_hash(game_index, year_field);
  const int16_t year =
      year_hash % 64 == 0 ? 0 : static_cast<int16_t>(1851 + (year_hash >> 8) % 174);

  uint8_t* header = game.header;
  store_u16(header + 0, white);
  store_u16(header + 2, black);
  store_u16(header + 4, static_cast<uint16_t>(pick_result(field_hash(game_index, result_field))));
  store_u16(header + 6, static_cast<uint16_t>(year));
  store_u16(header + 8, pick_name(field_hash(game_index, site_field), bench_site_count, 50));
  store_u16(header + 10, pick_name(field_hash(game_index, event_field), bench_event_count, 80));
  store_u16(header + 12, static_cast<uint16_t>(field_hash(game_index, round_field) % 16));
  store_u16(header + 14, 0);
  store_u16(header + 16, pick_eco(field_hash(game_index, eco_field)));
  store_u32(header + 18, 0);
  store_u16(header + 22, static_cast<uint16_t>(game.source->move_count));

  const uint64_t capture_hash = field_hash(game_index, capture_field);
  game.capture_length = static_cast<uint8_t>(4 + capture_hash % 13);
  for (uint8_t i = 0; i < game.capture_length; ++i) {
    game.capture_list[i] = static_cast<uint8_t>(mix64(capture_hash + i) & 0xFF);
  }
}
