// The replay against its straightforward reference version, move by move, on
// real scores and on random bytes: every decoded Move, SAN text, report,
// weight and resulting Position must agree, so the fast code can change
// freely underneath while the output stays byte for byte the same.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <vector>

#include "replay/line_tables.h"
#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/reference/move_application.h"
#include "replay/reference/move_decoder.h"
#include "replay/reference/position.h"
#include "replay/reference/san_writer.h"
#include "replay/san_writer.h"

namespace {

static_assert(sizeof(Position) == sizeof(reference::Position));

bool same_position(const Position& fast, const reference::Position& slow) {
  return std::memcmp(&fast, &slow, sizeof fast) == 0;
}

// Replays one score in both versions; returns the half-moves compared.
int compare_game(std::span<const uint8_t> score, int half_moves, ReplayRules rules) {
  Position fast{};
  DecoderState fast_decoder;
  reference::Position slow{};
  reference::DecoderState slow_decoder;
  setup_start_position(fast, fast_decoder);
  reference::setup_start_position(slow, slow_decoder);
  reference::ReplayRules slow_rules{rules.ignore_errors, rules.max_errors};
  uint16_t fast_cursor = 0, slow_cursor = 0;
  int32_t errors = 0;
  // Kept up to date by the moves, as the run keeps it.
  uint64_t occupied = occupancy_of(fast);
  for (int index = 0; index < half_moves; ++index) {
    SCOPED_TRACE("half-move " + std::to_string(index));
    // As the run does: the side named by the index, which must be the side to move.
    const uint8_t side = index % 2 == 0 ? colour_white : colour_black;
    EXPECT_EQ(fast.side_to_move, side);
    Move fast_move{};
    reference::Move slow_move{};
    const bool fast_more = decode_move(score, fast_cursor, fast, side, fast_decoder, fast_move);
    const bool slow_more =
        reference::decode_move(score, slow_cursor, slow, slow_decoder, slow_move);
    EXPECT_EQ(fast_more, slow_more);
    EXPECT_EQ(fast_cursor, slow_cursor);
    EXPECT_EQ(fast_decoder.word_mode, slow_decoder.word_mode);
    if (!fast_more || !slow_more) return index;
    EXPECT_EQ(std::memcmp(&fast_move, &slow_move, sizeof fast_move), 0);

    SanText fast_san{};
    reference::SanText slow_san{};
    EXPECT_EQ(format_san(fast, fast_move, fast_san),
              reference::format_san(slow, slow_move, slow_san));
    char run_san[16];
    char* run_san_end = write_san(fast, side, occupied, fast_move, run_san);
    EXPECT_EQ(std::string_view(run_san, static_cast<size_t>(run_san_end - run_san)),
              std::string_view(slow_san.text, slow_san.length));

    MoveReport fast_report{};
    reference::MoveReport slow_report{};
    const int32_t fast_weight = apply_move(fast, side, occupied, fast_move,
                                           static_cast<int16_t>(index), rules, fast_report);
    const int32_t slow_weight = reference::apply_move(slow, slow_move, static_cast<int16_t>(index),
                                                      slow_rules, slow_report);
    EXPECT_EQ(fast_weight, slow_weight);
    EXPECT_EQ(std::string_view(fast_report.text, fast_report.length),
              std::string_view(slow_report.text, slow_report.length));
    EXPECT_EQ(fast_report.stop_run, slow_report.stop_run);
    if (fast_report.stop_run) return index + 1;
    EXPECT_TRUE(same_position(fast, slow));
    EXPECT_EQ(occupied, occupancy_of(fast));
    if (::testing::Test::HasFailure()) return index + 1;
    errors += fast_weight;
    if (errors >= rules.max_errors) return index + 1;
  }
  return half_moves;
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

// The scores of the real-games database, when it is on this machine.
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
  if (games.empty()) GTEST_SKIP() << "no real-games corpus here";
  long compared = 0;
  for (size_t i = 0; i < games.size() && !HasFailure(); ++i) {
    SCOPED_TRACE("game " + std::to_string(i + 1));
    compared += compare_game(games[i], 1000, ReplayRules{false, 10});
  }
  EXPECT_GT(compared, 300000);
}

TEST(Differential, RandomScoresAgreeMoveByMove) {
  std::mt19937 random(19960501);
  std::uniform_int_distribution<int> limit(-2, 40);
  for (int game = 0; game < 6000 && !HasFailure(); ++game) {
    SCOPED_TRACE("random game " + std::to_string(game));
    std::vector<uint8_t> score = random_score(random);
    ReplayRules rules{game % 7 != 0, static_cast<int16_t>(limit(random))};
    compare_game(score, 400, rules);
  }
}
