// The games of the benchmark database: game g (from 0) replays a real score
// from the corpus (four complete games, then one opening line, over and
// over) under a made-up header, with a short made-up capture list.
#pragma once

#include <cstdint>
#include <vector>

#include "corpus_scores.h"

struct BenchGame {
  // The ".bgh" record: 0 white, 2 black, 4 result, 6 year, 8 site, 10 event,
  // 12 round, 14 unused, 16 ECO word, 18 unused, 22 move count.
  uint8_t header[24] = {};
  const CorpusGame* source = nullptr;  // the score and its move count
  uint8_t capture_list[16] = {};
  uint8_t capture_length = 0;
};

void make_bench_game(const CorpusScores& corpus, uint64_t game_index, BenchGame& game);
