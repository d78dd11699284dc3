// micro_bench: Google Benchmark timings of the per-move work and of the name
// lookup, on the complete games of the real-games corpus: decode_move,
// format_san, apply_move, a whole game's replay through these general
// functions (decode, SAN, apply) and as the run does it (the one-pass plain
// half-move, the general functions for the others), the full rules of the
// standard export (judge_move, write_standard_san, check_state, alone and in
// a whole game's replay), and lookup_name on the benchmark database's library.
// The corpus folder is PAWNSHIFT_CORPUS_DIR from the environment, else the
// one the build was configured with.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench_hash.h"
#include "bench_library.h"
#include "bench_names.h"
#include "corpus_scores.h"
#include "database/input_file.h"
#include "database/name_library.h"
#include "database/output_file.h"
#include "replay/line_tables.h"
#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/san_writer.h"
#include "replay/slot_move.h"
#include "rules/chess_rules.h"

namespace {

// One half-move as the run meets it: the position and decoder state before
// it, the cursor at its first byte, and the Move it decodes to.
struct RecordedHalfMove {
  Position before;
  DecoderState decoder;
  uint16_t cursor;
  Move move;
  uint32_t game;  // index into ReplayData::games
  CastlingRights rights;  // held before the move
  CheckState now;         // of the side to move, before the move
};

struct ReplayData {
  std::vector<CorpusGame> games;
  std::vector<RecordedHalfMove> half_moves;  // every game's, in order
  std::vector<size_t> first_half_move;       // per game, index into half_moves
};

// The run's half-move loop without the PGN writer: decode, SAN, apply.
size_t replay_score(const CorpusGame& game, Position& position, DecoderState& decoder) {
  const ReplayRules rules{true, 10};
  MoveReport report{};
  SanText san{};
  Move move{};
  std::span<const uint8_t> score(game.score);
  setup_start_position(position, decoder);
  uint16_t cursor = 0;
  const int32_t limit = 2 * static_cast<int32_t>(game.move_count);
  int32_t index = 0;
  for (; index < limit; ++index) {
    if (!decode_move(score, cursor, position, decoder, move)) break;
    benchmark::DoNotOptimize(format_san(position, move, san));
    benchmark::DoNotOptimize(
        apply_move(position, move, static_cast<int16_t>(index), rules, report));
  }
  return static_cast<size_t>(index);
}

// The same loop as the run plays it: a plain half-move in one pass, any
// other through the general functions, with the kept occupancy.
size_t replay_score_as_run(const CorpusGame& game, Position& position, DecoderState& decoder) {
  const ReplayRules rules{true, 10};
  MoveReport report{};
  char san[16];
  Move move{};
  std::span<const uint8_t> score(game.score);
  setup_start_position(position, decoder);
  uint64_t occupied = occupancy_of(position);
  PawnSlotMemory pawns = pawn_slot_memory_of(position);
  uint16_t cursor = 0;
  const int32_t limit = 2 * static_cast<int32_t>(game.move_count);
  int32_t index = 0;
  for (; index < limit; ++index) {
    const uint8_t side = index % 2 == 0 ? colour_white : colour_black;
    if (play_slot_move(position, side, occupied, score, cursor, decoder, pawns, san) != nullptr) {
      benchmark::DoNotOptimize(san);
      continue;
    }
    if (!decode_move(score, cursor, position, side, decoder, move)) break;
    benchmark::DoNotOptimize(write_san(position, side, occupied, move, san));
    benchmark::DoNotOptimize(
        apply_move(position, side, occupied, move, static_cast<int16_t>(index), rules, report));
    pawns = pawn_slot_memory_of(position);
  }
  return static_cast<size_t>(index);
}

// The general loop with (`full_rules`) or without the full rules of the
// standard export: each move judged, written in standard SAN and given its
// check suffix after it is played. Without them, no SAN at all: what the
// rules add to.
template <bool full_rules>
size_t replay_score_general(const CorpusGame& game, Position& position, DecoderState& decoder) {
  const ReplayRules rules{true, 10};
  MoveReport report{};
  char san[16];
  Move move{};
  CastlingRights rights;
  CheckState now = CheckState::none;
  std::span<const uint8_t> score(game.score);
  setup_start_position(position, decoder);
  uint64_t occupied = occupancy_of(position);
  uint16_t cursor = 0;
  const int32_t limit = 2 * static_cast<int32_t>(game.move_count);
  int32_t index = 0;
  for (; index < limit; ++index) {
    const uint8_t side = index % 2 == 0 ? colour_white : colour_black;
    if (!decode_move(score, cursor, position, side, decoder, move)) break;
    if (!full_rules) {
      benchmark::DoNotOptimize(
          apply_move(position, side, occupied, move, static_cast<int16_t>(index), rules, report));
      continue;
    }
    if (judge_move(position, side, occupied, rights, move, now) != MoveFault::none) break;
    char* end = write_standard_san(position, side, occupied, move, san);
    apply_move(position, side, occupied, move, static_cast<int16_t>(index), rules, report);
    update_castling_rights(rights, move);
    now = check_state(position, other_side(side), occupied, move);
    const std::string_view suffix = check_suffix_of(now);
    for (const char c : suffix) *end++ = c;
    benchmark::DoNotOptimize(san);
  }
  return static_cast<size_t>(index);
}

// The same loop, keeping every half-move's inputs for the single-step benchmarks.
void record_score(const CorpusGame& game, uint32_t game_index, ReplayData& data) {
  const ReplayRules rules{true, 10};
  MoveReport report{};
  Position position{};
  DecoderState decoder;
  RecordedHalfMove half_move{};
  std::span<const uint8_t> score(game.score);
  setup_start_position(position, decoder);
  uint16_t cursor = 0;
  const int32_t limit = 2 * static_cast<int32_t>(game.move_count);
  for (int32_t index = 0; index < limit; ++index) {
    half_move.before = position;
    half_move.decoder = decoder;
    half_move.cursor = cursor;
    half_move.game = game_index;
    if (!decode_move(score, cursor, position, decoder, half_move.move)) break;
    half_move.now = check_state(position, position.side_to_move, occupancy_of(position));
    data.half_moves.push_back(half_move);
    apply_move(position, half_move.move, static_cast<int16_t>(index), rules, report);
    update_castling_rights(half_move.rights, half_move.move);
  }
}

bool load_replay_data(ReplayData& data, std::string& error) {
  const char* folder = std::getenv("PAWNSHIFT_CORPUS_DIR");
  CorpusScores corpus;
  if (!load_corpus_scores(folder != nullptr ? folder : PAWNSHIFT_CORPUS_DIR, corpus_complete_games,
                          corpus, error)) {
    return false;
  }
  data.games = std::move(corpus.complete_games);
  for (uint32_t g = 0; g < data.games.size(); ++g) {
    data.first_half_move.push_back(data.half_moves.size());
    record_score(data.games[g], g, data);
  }
  data.first_half_move.push_back(data.half_moves.size());
  return true;
}

void decode_move_bench(benchmark::State& state, const ReplayData& data) {
  Move move{};
  for (auto _ : state) {
    for (const RecordedHalfMove& half_move : data.half_moves) {
      uint16_t cursor = half_move.cursor;
      DecoderState decoder = half_move.decoder;
      decode_move(std::span<const uint8_t>(data.games[half_move.game].score), cursor,
                  half_move.before, decoder, move);
      benchmark::DoNotOptimize(move);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.half_moves.size()));
}

void format_san_bench(benchmark::State& state, const ReplayData& data) {
  SanText san{};
  for (auto _ : state) {
    for (const RecordedHalfMove& half_move : data.half_moves) {
      benchmark::DoNotOptimize(format_san(half_move.before, half_move.move, san));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.half_moves.size()));
}

// Plays every game's recorded moves in order from the start position, so
// each call sees the position it sees in a run.
void apply_move_bench(benchmark::State& state, const ReplayData& data) {
  const ReplayRules rules{true, 10};
  MoveReport report{};
  Position position{};
  DecoderState decoder;
  for (auto _ : state) {
    for (size_t g = 0; g + 1 < data.first_half_move.size(); ++g) {
      setup_start_position(position, decoder);
      int16_t index = 0;
      for (size_t h = data.first_half_move[g]; h < data.first_half_move[g + 1]; ++h) {
        benchmark::DoNotOptimize(
            apply_move(position, data.half_moves[h].move, index++, rules, report));
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.half_moves.size()));
}

// Told the check state, or (`plain`) finding it out.
template <bool plain>
void judge_move_bench(benchmark::State& state, const ReplayData& data) {
  for (auto _ : state) {
    for (const RecordedHalfMove& half_move : data.half_moves) {
      const Position& before = half_move.before;
      if (plain) {
        benchmark::DoNotOptimize(judge_move(before, before.side_to_move, occupancy_of(before),
                                            half_move.rights, half_move.move));
      } else {
        benchmark::DoNotOptimize(judge_move(before, before.side_to_move, occupancy_of(before),
                                            half_move.rights, half_move.move, half_move.now));
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.half_moves.size()));
}

void standard_san_bench(benchmark::State& state, const ReplayData& data) {
  char san[16];
  for (auto _ : state) {
    for (const RecordedHalfMove& half_move : data.half_moves) {
      const Position& before = half_move.before;
      benchmark::DoNotOptimize(write_standard_san(before, before.side_to_move,
                                                  occupancy_of(before), half_move.move, san));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.half_moves.size()));
}

// On every position a move leads to within a game (the next move's position
// before it), told the move played or (`plain`) not.
template <bool plain>
void check_state_bench(benchmark::State& state, const ReplayData& data) {
  for (auto _ : state) {
    for (size_t h = 0; h + 1 < data.half_moves.size(); ++h) {
      const RecordedHalfMove& played = data.half_moves[h];
      const Position& after = data.half_moves[h + 1].before;
      if (played.game != data.half_moves[h + 1].game) continue;
      if (plain) {
        benchmark::DoNotOptimize(check_state(after, after.side_to_move, occupancy_of(after)));
      } else {
        benchmark::DoNotOptimize(
            check_state(after, after.side_to_move, occupancy_of(after), played.move));
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.half_moves.size()));
}

// The occupancy alone, which the three above make for each call.
void occupancy_bench(benchmark::State& state, const ReplayData& data) {
  for (auto _ : state) {
    for (const RecordedHalfMove& half_move : data.half_moves) {
      benchmark::DoNotOptimize(occupancy_of(half_move.before));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.half_moves.size()));
}

template <size_t (*replay)(const CorpusGame&, Position&, DecoderState&)>
void replay_game_bench(benchmark::State& state, const ReplayData& data) {
  Position position{};
  DecoderState decoder;
  size_t half_moves = 0;
  for (auto _ : state) {
    for (const CorpusGame& game : data.games) {
      half_moves += replay(game, position, decoder);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.games.size()));
  state.counters["half_moves/s"] =
      benchmark::Counter(static_cast<double>(half_moves), benchmark::Counter::kIsRate);
}

// The benchmark library, written to a temporary file and opened and loaded
// as the run does it.
struct LibraryFixture {
  std::string path;
  InputFile file{4096};
  NameLibrary library;
  OutputFile console{4096};

  ~LibraryFixture() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

bool open_library(LibraryFixture& fixture, std::string& error) {
  char name[] = "/tmp/micro_bench_lib_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    error = "cannot create a temporary library file";
    return false;
  }
  ::close(fd);
  fixture.path = name;
  if (!write_bench_library(fixture.path, error)) return false;
  if (!fixture.file.open(fixture.path)) {
    error = "cannot open " + fixture.path;
    return false;
  }
  // As the run does: the whole library in memory, so lookups make no system call.
  fixture.file.preload(64u << 20);
  fixture.console.attach(1);
  load_name_library(fixture.file, fixture.path, fixture.library, fixture.console);
  return true;
}

// Looks up numbers spread over a whole group, as game headers name them.
void lookup_name_bench(benchmark::State& state, LibraryFixture& fixture, LibraryPart pointers_part,
                       LibraryPart strings_part, uint32_t count) {
  NameBuffer name;
  uint64_t draw = 0;
  for (auto _ : state) {
    const uint16_t number = static_cast<uint16_t>(1 + mix64(draw++) % count);
    lookup_name(fixture.file, fixture.path, fixture.library, number, pointers_part, strings_part,
                name);
    benchmark::DoNotOptimize(name);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string error;
  ReplayData data;
  if (!load_replay_data(data, error)) {
    std::fprintf(stderr, "micro_bench: %s\n", error.c_str());
    return 1;
  }
  LibraryFixture library;
  if (!open_library(library, error)) {
    std::fprintf(stderr, "micro_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu complete games, %zu half-moves\n", data.games.size(), data.half_moves.size());

  benchmark::RegisterBenchmark("decode_move", decode_move_bench, std::cref(data));
  benchmark::RegisterBenchmark("format_san", format_san_bench, std::cref(data));
  benchmark::RegisterBenchmark("apply_move", apply_move_bench, std::cref(data));
  benchmark::RegisterBenchmark("occupancy_of", occupancy_bench, std::cref(data));
  benchmark::RegisterBenchmark("rules/judge_move", judge_move_bench<false>, std::cref(data));
  benchmark::RegisterBenchmark("rules/judge_move/plain", judge_move_bench<true>, std::cref(data));
  benchmark::RegisterBenchmark("rules/write_standard_san", standard_san_bench, std::cref(data));
  benchmark::RegisterBenchmark("rules/check_state", check_state_bench<false>, std::cref(data));
  benchmark::RegisterBenchmark("rules/check_state/plain", check_state_bench<true>,
                               std::cref(data));
  benchmark::RegisterBenchmark("replay_game/general", replay_game_bench<replay_score>,
                               std::cref(data));
  benchmark::RegisterBenchmark("replay_game/as_run", replay_game_bench<replay_score_as_run>,
                               std::cref(data));
  benchmark::RegisterBenchmark("replay_game/bare", replay_game_bench<replay_score_general<false>>,
                               std::cref(data));
  benchmark::RegisterBenchmark("replay_game/standard", replay_game_bench<replay_score_general<true>>,
                               std::cref(data));
  benchmark::RegisterBenchmark("lookup_name/players", lookup_name_bench, std::ref(library),
                               pointers_to_names, names, bench_player_count);
  benchmark::RegisterBenchmark("lookup_name/events", lookup_name_bench, std::ref(library),
                               pointers_to_events, events, bench_event_count);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
