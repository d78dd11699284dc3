/*
 * Reads the corpus files into memory, cuts the score file into one byte range per game by means of
 * the offset table, and divides the games into two lists by score length. The caller's lists are
 * touched only after every range has passed its check, so a failed load leaves them as they were.
 */
#include "corpus_scores.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <numeric>

#include "little_endian.h"

namespace {

constexpr size_t header_size = 24;
constexpr size_t move_count_offset = 22;
constexpr uint32_t longest_score = 4096;

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

bool load_corpus_scores(const std::string& folder, size_t complete_count, CorpusScores& out,
                        std::string& error) {
  std::vector<uint8_t> headers, offsets, scores;
  if (!read_whole_file(folder + "/real.bgh", headers, error) ||
      !read_whole_file(folder + "/real.bba", offsets, error) ||
      !read_whole_file(folder + "/real.bgb", scores, error)) {
    return false;
  }
  // Only games with both a full header and an offset count: 10 headers and 12 offsets give 10
  // games, and the tenth still ends at the eleventh offset.
  const size_t game_count = std::min(headers.size() / header_size, offsets.size() / 4);
  if (game_count == 0) {
    error = "no games in " + folder + "/real.*";
    return false;
  }

  std::vector<CorpusGame> games(game_count);
  for (size_t k = 0; k < game_count; ++k) {
    const uint32_t start = load_u32(&offsets[4 * k]);
    // The last score runs to the end of the score file, as the reader takes it.
    const uint64_t end = k + 1 < offsets.size() / 4 ? load_u32(&offsets[4 * (k + 1)])
                                                    : static_cast<uint64_t>(scores.size());
    // The first test must come first: it rules out empty scores and keeps the unsigned subtraction
    // from wrapping.
    if (end <= start || end - start > longest_score || end > scores.size()) {
      error = "corpus game " + std::to_string(k + 1) + " has a damaged score range";
      return false;
    }
    games[k].score.assign(scores.begin() + start,
                          scores.begin() + static_cast<std::ptrdiff_t>(end));
    games[k].move_count =
        static_cast<int16_t>(load_u16(&headers[k * header_size + move_count_offset]));
  }

  // Sorting indexes rather than games leaves `games` in database order, which the final split
  // relies on.
  std::vector<size_t> by_length(game_count);
  std::iota(by_length.begin(), by_length.end(), size_t{0});
  std::stable_sort(by_length.begin(), by_length.end(), [&games](size_t a, size_t b) {
    return games[a].score.size() > games[b].score.size();
  });
  std::vector<bool> complete(game_count, false);
  // With fewer games than `complete_count`, all of them count as complete and no opening lines
  // remain.
  for (size_t i = 0; i < std::min(complete_count, game_count); ++i) complete[by_length[i]] = true;

  out.complete_games.clear();
  out.opening_lines.clear();
  for (size_t k = 0; k < game_count; ++k) {
    (complete[k] ? out.complete_games : out.opening_lines).push_back(std::move(games[k]));
  }
  return true;
}
