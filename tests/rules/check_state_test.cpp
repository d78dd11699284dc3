// Check and mate after a move: every kind of escape the mate search must
// find (king step, capture, block, pawn push, en passant), the ones it must
// refuse (pinned defenders, any non-king move in double check), and
// stalemate, which is no mate.
#include <gtest/gtest.h>

#include <initializer_list>

#include "rules_test_support.h"

namespace {

using namespace rules_test;

// A row is a position in FEN and the state expected for its side to move. Rows pass through
// from_fen into check_state, while the second test starts from a UCI move and compares the whole
// SAN with its suffix. Several neighbouring rows differ in little more than one piece or field, so
// that a single escape decides between check and mate.
struct StateCase {
  const char* what;
  const char* fen;  // the side to move is the one judged
  CheckState expected;
};

// A mate row fails if the search accepts a false escape, a check row if it misses the real one.
// With the bishop on a5 checking e1, a pawn on b2 can block by stepping to b4, but a pawn on a3
// reaches b4 only by capturing, so that row is mate. The two en passant rows share one board:
// without the d6 field the pawn on d5 cannot be taken, and check becomes mate.
TEST(CheckState, ChecksMatesAndTheEscapesThatTellThemApart) {
  for (const StateCase& c : std::initializer_list<StateCase>{
           {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", CheckState::none},
           {"rook check, king steps aside", "4k3/8/8/8/8/8/8/4R1K1 b - -", CheckState::check},
           {"back-rank mate", "R5k1/5ppp/8/8/8/8/8/6K1 b - -", CheckState::mate},
           {"back rank, the checker taken", "R5k1/5ppp/8/8/8/8/7K/r7 b - -", CheckState::check},
           {"back rank, a rook between", "R5k1/5ppp/8/8/8/8/7K/3r4 b - -", CheckState::check},
           {"fool's mate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -",
            CheckState::mate},
           {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - -", CheckState::none},
           {"queen next to the king, protected", "4k3/4Q3/8/8/8/8/8/4RK2 b - -",
            CheckState::mate},
           {"queen next to the king, taken", "4k3/4Q3/8/8/8/8/8/5K2 b - -", CheckState::check},
           {"the king walled in by its own pieces", "4k3/8/8/b7/8/8/4PP2/3BKB2 w - -",
            CheckState::mate},
           {"a pawn pushes between", "4k3/8/8/8/1b6/8/2P1PP2/3BKB2 w - -", CheckState::check},
           {"a pawn steps two between", "4k3/8/8/b7/8/8/1P2PP2/3BKB2 w - -", CheckState::check},
           {"a pawn's capture square is no block", "4k3/8/8/b7/8/P7/4PP2/3BKB2 w - -",
            CheckState::mate},
           {"a knight blocks", "R3k3/4pp2/2n5/8/8/8/8/3R2K1 b - -", CheckState::check},
           {"the blocking knight is pinned", "R3k3/4pp2/2n5/1B6/8/8/8/3R2K1 b - -",
            CheckState::mate},
           {"knight check, the knight taken", "4k3/8/8/8/8/5n1Q/3PPP2/3BKB2 w - -",
            CheckState::check},
           {"double check: only the king may move", "4k3/8/8/8/8/5n1Q/3PPP2/r3K3 w - -",
            CheckState::mate},
           {"discovered check", "4k3/8/8/8/8/2N5/8/4R1K1 b - -", CheckState::check},
           {"en passant takes the checking pawn", "1r5k/8/4p3/2Pp4/2K5/8/8/b2r4 w - d6",
            CheckState::check},
           {"the same pawn without the double step", "1r5k/8/4p3/2Pp4/2K5/8/8/b2r4 w - -",
            CheckState::mate},
           {"smothered mate", "6rk/5Npp/8/8/8/8/8/6K1 b - -", CheckState::mate},
           {"check by a pawn", "8/8/8/3k4/4P3/8/8/4K3 b - -", CheckState::check},
       }) {
    const PositionSetup setup = from_fen(c.fen);
    // No last move is passed, so the answer has to come from the position alone.
    EXPECT_EQ(check_state(setup.position, setup.side, setup.occupied), c.expected) << c.what;
  }
}

// These texts write promotions with "=", unlike the replay's SAN writer. The suffix must reflect
// the board after the whole move: the castled rook on f1 checks f8, and taking the d5 pawn en
// passant opens the bishop's diagonal from b3 to f7.
TEST(CheckState, SuffixesAfterPromotionsCastlingAndDiscoveredChecks) {
  struct SuffixCase {
    const char* fen;
    const char* uci;
    const char* san;
  };
  for (const SuffixCase& c : std::initializer_list<SuffixCase>{
           {"6k1/4P3/8/8/8/8/8/K7 w - -", "e7e8q", "e8=Q+"},
           {"6k1/4P3/8/8/8/8/8/K7 w - -", "e7e8n", "e8=N"},
           {"k7/2P5/1K6/8/8/8/8/8 w - -", "c7c8q", "c8=Q#"},
           {"k7/2P5/1K6/8/8/8/8/8 w - -", "c7c8r", "c8=R#"},
           {"k7/2P5/1K6/8/8/8/8/8 w - -", "c7c8b", "c8=B"},
           {"8/4P3/3k4/8/8/8/8/K7 w - -", "e7e8n", "e8=N+"},
           {"1r5k/P5pp/8/8/8/8/8/K7 w - -", "a7b8q", "axb8=Q#"},
           {"5k2/8/8/8/8/8/8/4K2R w K -", "e1g1", "O-O+"},
           {"3k4/8/8/8/8/8/8/R3K3 w Q -", "e1c1", "O-O-O+"},
           {"4k3/8/8/8/4N3/8/8/4R1K1 w - -", "e4c5", "Nc5+"},
           {"4k3/8/8/8/4N3/8/8/4R1K1 w - -", "e4f6", "Nf6+"},  // double check
           {"8/5k2/8/3pP3/8/1B6/8/4K3 w - d6", "e5d6", "exd6+"},  // the pawn taken uncovers
           {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", "a1a8", "Ra8#"},
           {"4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", "O-O"},
       }) {
    const PositionSetup setup = from_fen(c.fen);
    // The UCI text is resolved against the position before the move, which san_with_suffix also
    // receives.
    EXPECT_EQ(san_with_suffix(setup, uci_move(setup.position, c.uci)), c.san) << c.fen;
  }
  // No check maps to an empty suffix, not to a placeholder, so it can be appended to any SAN.
  EXPECT_EQ(check_suffix_of(CheckState::none), "");
}

}  // namespace
