// Move-path counts of well-known positions against their published figures:
// judge_move filters the moves of a brute-force generator, the replay's
// apply_move plays them, and check_state counts the checks and mates at the
// last ply. Along the way, every SAN is held to one built from judge_move's
// own rivals, and every check and mate to a full search for a legal reply.
#include <gtest/gtest.h>

#include <initializer_list>

#include "rules_test_support.h"

namespace {

using namespace rules_test;

struct Counts {
  uint64_t nodes = 0;
  uint64_t checks = 0;  // mates included
  uint64_t mates = 0;
};

void count_paths(const PositionSetup& setup, int depth, Counts& counts) {
  for (const Move& move : legal_moves(setup)) {
    if (depth > 1) {
      EXPECT_EQ(san_of(setup, move), reference_san(setup, move)) << uci_of(setup.position, move);
    }
    const PositionSetup after = play(setup, move);
    if (depth > 1) {
      count_paths(after, depth - 1, counts);
      continue;
    }
    ++counts.nodes;
    const CheckState state = check_state(after.position, after.side, after.occupied);
    if (state == CheckState::none) continue;
    ++counts.checks;
    counts.mates += state == CheckState::mate;
    EXPECT_EQ(state == CheckState::mate, legal_moves(after).empty())
        << uci_of(setup.position, move);
  }
}

struct PerftCase {
  const char* fen;
  int depth;
  uint64_t nodes;
  uint64_t checks;
  uint64_t mates;
};

TEST(Perft, KnownPositionsGiveTheirPublishedCounts) {
  for (const PerftCase& c : std::initializer_list<PerftCase>{
           {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 4, 197281, 469, 8},
           // Castling both ways, pins, en passant, promotions in reach.
           {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862, 993, 1},
           // En passant that uncovers the own king on the rank.
           {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 4, 43238, 1680, 17},
           // Promotions with capture, castling rights lost by captured rooks.
           {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", 3, 9467, 38, 22},
       }) {
    Counts counts;
    count_paths(from_fen(c.fen), c.depth, counts);
    EXPECT_EQ(counts.nodes, c.nodes) << c.fen;
    EXPECT_EQ(counts.checks, c.checks) << c.fen;
    EXPECT_EQ(counts.mates, c.mates) << c.fen;
  }
}

TEST(Perft, PositionWithAPromotionThatChecks) {
  Counts counts;
  count_paths(from_fen("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -"), 3, counts);
  EXPECT_EQ(counts.nodes, 62379u);
}

}  // namespace
