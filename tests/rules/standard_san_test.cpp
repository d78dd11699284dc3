// The standard SAN: disambiguation among the pieces that can legally reach
// the target (file first, then rank, then both; a pinned or blocked piece is
// no rival), captures, en passant, promotions and castling.
#include <gtest/gtest.h>

#include <initializer_list>

#include "rules_test_support.h"

namespace {

using namespace rules_test;

struct SanCase {
  const char* fen;
  const char* uci;
  const char* san;  // with the suffix of the position reached
};

void expect_san(std::initializer_list<SanCase> cases) {
  for (const SanCase& c : cases) {
    const PositionSetup setup = from_fen(c.fen);
    const Move move = uci_move(setup.position, c.uci);
    ASSERT_EQ(judge_move(setup.position, setup.side, setup.occupied, setup.rights, move),
              MoveFault::none)
        << c.fen << "  " << c.uci;
    EXPECT_EQ(san_with_suffix(setup, move), c.san) << c.fen << "  " << c.uci;
  }
}

TEST(StandardSan, Disambiguation) {
  expect_san({
      // Same rank: the file tells them apart.
      {"4k3/8/8/8/8/8/8/1N2KN2 w - -", "b1d2", "Nbd2"},
      // Neither file nor rank shared: the file.
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - -", "f3d2", "Nfd2"},
      // Same file: the rank.
      {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a1a3", "R1a3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a5a3", "R5a3"},
      // One rival on the file, one on the rank: both.
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "a1b2", "Qa1b2"},
      // One rival on the rank only, with three queens in play.
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "c1b2", "Qcb2"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", "a3b2", "Q3b2"},
      {"4k3/8/8/8/8/8/8/Q1Q1K3 w - -", "a1b2", "Qab2"},
      // The rival is pinned: no disambiguation.
      {"4k3/8/8/4b3/8/2N5/8/K5N1 w - -", "g1e2", "Ne2"},
      {"4k3/8/8/8/8/2N5/8/K5N1 w - -", "g1e2", "Nge2"},
      {"4r2k/8/8/8/8/8/R3R3/4K3 w - -", "a2d2", "Rd2"},
      {"7k/8/8/8/8/8/R3R3/4K3 w - -", "a2d2", "Rad2"},
      // A rival pinned along the line it would move on is a rival still.
      {"k2r4/8/8/8/8/3R4/7R/3K4 w - -", "h2d2", "Rhd2"},
      {"k2r4/8/8/8/8/3R4/7R/3K4 w - -", "d3d2", "Rdd2"},
      // The rival's path is blocked: none.
      {"4k3/8/8/R7/8/P7/8/R3K3 w - -", "a1a2", "Ra2"},
      // A rival of another colour, or of another type, does not count.
      {"4k3/8/8/8/4n3/8/8/1N2K3 w - -", "b1d2", "Nd2"},
      {"4k3/8/8/8/8/5B2/8/1N2K3 w - -", "b1d2", "Nd2"},
      // Black, with a capture.
      {"4k3/8/2n3n1/8/4P3/8/8/4K3 b - -", "c6e5", "Nce5"},
      {"4k3/8/2n3n1/4P3/8/8/8/4K3 b - -", "g6e5", "Ngxe5"},
  });
}

TEST(StandardSan, PawnsCapturesPromotionsAndCastling) {
  expect_san({
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "Nf3"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", "exd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "exd6"},
      {"4k3/5p2/8/8/2B5/8/8/4K3 w - -", "c4f7", "Bxf7+"},
      {"4k3/8/8/8/2B5/8/8/4K3 w - -", "c4f7", "Bf7+"},
      {"4k3/8/8/8/8/8/4p3/3QK3 w - -", "e1e2", "Kxe2"},
      {"3r4/4P3/8/8/8/8/k7/4K3 w - -", "e7d8n", "exd8=N"},
      {"3r4/4P3/8/8/8/8/k7/4K3 w - -", "e7e8b", "e8=B"},
      {"4k3/8/8/8/8/8/1p6/R3K3 b - -", "b2a1q", "bxa1=Q+"},
      {"4k3/8/8/8/8/8/1p6/R3K3 b - -", "b2b1r", "b1=R+"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", "Kf1"},
  });
}

}  // namespace
