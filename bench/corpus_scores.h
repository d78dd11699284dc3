// The real games that the benchmark database is made of: every score of the
// corpus database ("real.*") with its header's move count, split into the
// complete games (the longest scores) and the short opening lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CorpusGame {
  std::vector<uint8_t> score;  // 1..4096 bytes, as stored
  int16_t move_count = 0;      // from the game's own header, so every move is replayed
};

struct CorpusScores {
  std::vector<CorpusGame> complete_games;  // database order
  std::vector<CorpusGame> opening_lines;   // database order
};

// The corpus holds 3,000 complete games besides its opening lines.
inline constexpr size_t corpus_complete_games = 3000;

// Reads <folder>/real.bgh, real.bba and real.bgb. The `complete_count`
// longest scores (ties to the earlier game) become the complete games, the
// rest the opening lines. False with a reason in `error` when a file is
// missing or a score breaks the 1..4096 byte range.
bool load_corpus_scores(const std::string& folder, size_t complete_count, CorpusScores& out,
                        std::string& error);
