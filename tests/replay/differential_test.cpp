// The replay against its straightforward reference version, move by move, on
// real scores and on random bytes: every decoded Move, SAN text, report,
// weight and resulting Position must agree, so the fast code can change
// freely underneath while the output stays byte for byte the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "replay/lockstep_replay.h"

namespace {

// Replays one score in both versions.
LockstepResult compare_game(std::span<const uint8_t> score, int half_moves, ReplayRules rules) {
  const LockstepResult result = replay_in_lockstep(score, half_moves, rules);
  EXPECT_EQ(result.disagreement, "");
  return result;
}

// Random bytes that lean towards meaningful codes, so games run long enough
// to reach captures, promotions and the hand-over rules.
std::vector<uint8_t> random_score(std::mt19937& random) {
  std::uniform_int_distribution<int> length(1, 300);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> kind(0, 99);
  std::vector<uint8_t> score(static_cast<size_t>(length(random)));
  for (uint8_t& b : score) {
    int k = kind(random);
    if (k < 40) {
      b = static_cast<uint8_t>(111 + byte(random) % 48);  // pawns
    } else if (k < 85) {
      b = static_cast<uint8_t>(1 + byte(random) % 110);  // pieces by slot
    } else if (k < 95) {
      b = static_cast<uint8_t>(159 + byte(random) % 64);  // promoted pieces
    } else {
      b = static_cast<uint8_t>(byte(random));
    }
  }
  return score;
}

// The scores of the real-games database (empty when it cannot be read).
std::vector<std::vector<uint8_t>> corpus_scores() {
  const std::filesystem::path base = PAWNSHIFT_CORPUS_DIR "/real";
  std::ifstream bba(base.string() + ".bba", std::ios::binary);
  std::ifstream bgb(base.string() + ".bgb", std::ios::binary);
  if (!bba || !bgb) return {};
  std::vector<uint8_t> offsets((std::istreambuf_iterator<char>(bba)), {});
  std::vector<uint8_t> scores((std::istreambuf_iterator<char>(bgb)), {});
  std::vector<std::vector<uint8_t>> games;
  auto entry = [&](size_t i) {
    return static_cast<uint32_t>(offsets[4 * i] | offsets[4 * i + 1] << 8 |
                                 offsets[4 * i + 2] << 16 | offsets[4 * i + 3] << 24);
  };
  size_t count = offsets.size() / 4;
  for (size_t i = 0; i < count; ++i) {
    uint32_t start = entry(i);
    uint32_t end = i + 1 < count ? entry(i + 1) : static_cast<uint32_t>(scores.size());
    if (start < end && end <= scores.size())
      games.emplace_back(scores.begin() + start, scores.begin() + end);
  }
  return games;
}

}  // namespace

TEST(Differential, RealGamesAgreeMoveByMove) {
  std::vector<std::vector<uint8_t>> games = corpus_scores();
  ASSERT_FALSE(games.empty()) << "no real-games database in " PAWNSHIFT_CORPUS_DIR;
  long compared = 0, plain = 0;
  for (size_t i = 0; i < games.size() && !HasFailure(); ++i) {
    SCOPED_TRACE("game " + std::to_string(i + 1));
    const LockstepResult result = compare_game(games[i], 1000, ReplayRules{false, 10});
    compared += result.half_moves;
    plain += result.plain_half_moves;
  }
  EXPECT_GT(compared, 300000);
  // Real games go nearly all the way through the one-pass path.
  EXPECT_GT(plain, compared * 9 / 10);
}

TEST(Differential, RandomScoresAgreeMoveByMove) {
  std::mt19937 random(19960501);
  std::uniform_int_distribution<int> limit(-2, 40);
  long plain = 0;
  for (int game = 0; game < 6000 && !HasFailure(); ++game) {
    SCOPED_TRACE("random game " + std::to_string(game));
    std::vector<uint8_t> score = random_score(random);
    ReplayRules rules{game % 7 != 0, static_cast<int16_t>(limit(random))};
    plain += compare_game(score, 400, rules).plain_half_moves;
  }
  EXPECT_GT(plain, 0);
}
