// Streams the member files of a Tesmar database to disk game by game, so a
// million games never sit in memory: headers, score offsets, scores and
// capture lists grow with each game; the files that carry the game count
// (".bfi", the four bit files) and the fixed heads are written at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench_games.h"

// One member file open for writing behind a large stdio buffer.
struct MemberStream {
  std::string path;
  std::FILE* file = nullptr;

  MemberStream() = default;
  MemberStream(const MemberStream&) = delete;
  MemberStream& operator=(const MemberStream&) = delete;
  ~MemberStream() {
    if (file != nullptr) std::fclose(file);
  }
};

struct DatabaseWriter {
  std::string base;  // path without extension
  MemberStream headers, score_offsets, scores, capture_offsets, captures;
  uint32_t game_count = 0;
  uint64_t score_bytes = 0;    // size of ".bgb" so far
  uint64_t capture_bytes = 0;  // size of ".bgm" so far
  std::string error;           // the reason after a false return
};

// Creates the per-game member files "<base>.bgh", ".bba", ".bgb", ".bma", ".bgm".
bool open_database(DatabaseWriter& writer, const std::string& base);
// Appends one game; false when a write fails or an offset would pass 32 bits.
bool append_game(DatabaseWriter& writer, const BenchGame& game);
// Writes ".bfi", ".bdy", ".dsc", ".ndx" and the bit files, and closes all.
bool finish_database(DatabaseWriter& writer);
