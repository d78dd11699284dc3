// The legality judgement and its reasons: ownership and type, each piece's
// way of moving, pawns, pins, the king's own safety, en passant, castling
// with its rights, and promotion.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "replay/slot_move.h"
#include "rules_test_support.h"

namespace {

using namespace rules_test;

struct JudgeCase {
  const char* fen;
  const char* uci;
  MoveFault expected;
};

void expect_judged(std::initializer_list<JudgeCase> cases) {
  for (const JudgeCase& c : cases) {
    EXPECT_EQ(judge(from_fen(c.fen), c.uci), c.expected) << c.fen << "  " << c.uci;
  }
}

constexpr const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(JudgeMove, OwnershipTypeAndWayOfMoving) {
  expect_judged({
      {start, "e2e4", MoveFault::none},
      {start, "g1f3", MoveFault::none},
      {start, "e2e3", MoveFault::none},
      {start, "e3e4", MoveFault::no_own_piece},
      {start, "e7e5", MoveFault::no_own_piece},
      {start, "g1e2", MoveFault::onto_own_piece},
      {start, "g1g3", MoveFault::wrong_shape},
      {start, "e2e5", MoveFault::wrong_shape},
      {start, "a1a3", MoveFault::path_blocked},
      {start, "c1e3", MoveFault::path_blocked},
      {"4k3/8/8/8/3K4/8/8/8 w - -", "d4f4", MoveFault::wrong_shape},  // two files, not castling
      {"4k3/8/8/8/8/8/8/4R1K1 w - -", "e1e8", MoveFault::captures_king},
      {"4k3/8/8/8/8/4P3/8/4K3 w - -", "e3e2", MoveFault::wrong_shape},  // backwards
      {"4k3/8/8/8/8/4P3/8/4K3 w - -", "e3e5", MoveFault::wrong_shape},  // two, not from home
      {"4k3/8/8/8/8/4p3/4P3/4K3 w - -", "e2e3", MoveFault::pawn_push_blocked},
      {"4k3/8/8/8/8/4p3/4P3/4K3 w - -", "e2e4", MoveFault::pawn_push_blocked},
      {"4k3/8/8/8/4p3/8/4P3/4K3 w - -", "e2e4", MoveFault::pawn_push_blocked},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2d3", MoveFault::pawn_captures_nothing},
      {"4k3/8/8/8/8/3n4/4P3/4K3 w - -", "e2d3", MoveFault::none},
      {"4k3/8/8/8/8/8/p3P3/4K3 b - -", "a2b1", MoveFault::pawn_captures_nothing},
  });
  const PositionSetup setup = from_fen(start);
  EXPECT_EQ(judge_move(setup.position, setup.side, setup.occupied, setup.rights,
                       Move{type_bishop, sq("g1"), sq("f3")}),
            MoveFault::wrong_piece);
}

TEST(JudgeMove, PinsAndTheKingsOwnSafety) {
  expect_judged({
      // Pinned on a file: along the line and onto the pinner are fine.
      {"4r1k1/8/8/8/8/8/4N3/4K3 w - -", "e2f4", MoveFault::own_king_in_check},
      {"4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2e5", MoveFault::none},
      {"4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2e8", MoveFault::none},
      {"4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2d2", MoveFault::own_king_in_check},
      // On a rank, a diagonal and an anti-diagonal.
      {"6k1/8/8/1K1N2q1/8/8/8/8 w - -", "d5f6", MoveFault::own_king_in_check},
      {"6k1/8/8/8/7b/8/5B2/4K3 w - -", "f2g3", MoveFault::none},
      {"6k1/8/8/8/7b/8/5B2/4K3 w - -", "f2h4", MoveFault::none},
      {"6k1/8/8/8/7b/8/5B2/4K3 w - -", "f2e3", MoveFault::own_king_in_check},
      {"q5k1/8/8/8/8/8/6P1/7K w - -", "g2g3", MoveFault::own_king_in_check},
      {"6k1/8/8/8/8/8/3p4/2K5 w - -", "c1d2", MoveFault::none},  // takes the checking pawn
      // A pawn pinned on a diagonal may take its pinner, not push.
      {"6k1/8/8/8/8/2b5/3P4/4K3 w - -", "d2c3", MoveFault::none},
      {"6k1/8/8/8/8/2b5/3P4/4K3 w - -", "d2d3", MoveFault::own_king_in_check},
      // A black piece pinned to its own king.
      {"4k3/4b3/8/8/8/8/8/4RK2 b - -", "e7d6", MoveFault::own_king_in_check},
      // The king steps into attack, along the checking line, or next to the other king.
      {"4k3/8/8/8/8/8/r7/4K3 w - -", "e1e2", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/8/r7/4K3 w - -", "e1f1", MoveFault::none},
      {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1f1", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1e2", MoveFault::none},
      {"8/8/8/8/8/4k3/8/4K3 w - -", "e1e2", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/2b5/3q4/4K3 w - -", "e1d2", MoveFault::own_king_in_check},  // protected
      {"4k3/8/8/8/8/2b5/3q4/4K3 w - -", "e1f1", MoveFault::none},
      {"4k3/8/8/8/8/8/3q4/4K3 w - -", "e1d2", MoveFault::none},
      // A black pawn attacks the squares diagonally below it.
      {"4k3/8/8/8/8/5p2/8/4K3 w - -", "e1e2", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/5p2/8/4K3 w - -", "e1f2", MoveFault::none},
      {"4k3/8/8/8/8/8/5p2/4K3 w - -", "e1e2", MoveFault::none},
      {"4k3/8/8/8/8/4n3/8/5K2 w - -", "f1f2", MoveFault::none},
      {"4k3/8/8/8/8/4n3/8/5K2 w - -", "f1g2", MoveFault::own_king_in_check},  // knight
      // Enemy pieces on the target's lines that do not attack it: a pawn, a
      // knight and a rook far off, a bishop behind a piece; and a piece the
      // king takes, which no longer covers the line behind it.
      {"4k3/4p3/8/1r2n2b/8/5P2/8/4K3 w - -", "e1e2", MoveFault::none},
      {"4r1k1/8/8/8/8/8/4p3/4K3 w - -", "e1e2", MoveFault::own_king_in_check},
      {"4r1k1/8/8/4P3/8/8/4p3/4K3 w - -", "e1e2", MoveFault::none},
      {"4k3/4P3/8/8/8/8/8/4R1K1 b - -", "e8e7", MoveFault::own_king_in_check},
      // In check, a move must end it: block or capture.
      {"4r1k1/8/8/8/R7/8/8/4K3 w - -", "a4e4", MoveFault::none},
      {"4r1k1/8/8/8/R7/8/8/4K3 w - -", "a4a5", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/5n2/8/4K2R w - -", "h1h2", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/5n2/8/4K2R w - -", "h1h3", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/5n2/7Q/4K3 w - -", "h2f2", MoveFault::own_king_in_check},  // no block
      {"4k3/8/8/8/8/5n2/8/4K1Q1 w - -", "g1f2", MoveFault::own_king_in_check},
      {"4k3/8/8/8/8/5n1Q/8/4K3 w - -", "h3f3", MoveFault::none},
  });
}

TEST(JudgeMove, EnPassantOnlyRightAfterTheDoubleStepAndOntoThePassedSquare) {
  expect_judged({
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", MoveFault::none},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - -", "e5d6", MoveFault::en_passant_too_late},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5f6", MoveFault::pawn_captures_nothing},
      {"4k3/8/8/2pPp3/8/8/8/4K3 w - e6", "d5e6", MoveFault::none},
      {"4k3/8/8/2pPp3/8/8/8/4K3 w - e6", "d5c6", MoveFault::en_passant_too_late},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "d4e3", MoveFault::none},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "d4d3", MoveFault::none},
      // Both pawns leave the rank: the king on it is uncovered.
      {"8/8/8/K2pP2r/8/8/8/4k3 w - d6", "e5d6", MoveFault::own_king_in_check},
      {"8/8/8/K2pP2r/8/8/8/4k3 w - d6", "e5e6", MoveFault::none},
      {"4k3/8/8/8/R2Pp2K/8/8/8 b - d3", "e4d3", MoveFault::none},  // the enemy rook's own king
      {"8/8/8/8/k2Pp2Q/8/8/4K3 b - d3", "e4d3", MoveFault::own_king_in_check},
      // The pawn taken leaves a diagonal to the king open.
      {"8/8/1k6/8/3Pp3/8/5B2/4K3 b - d3", "e4d3", MoveFault::own_king_in_check},
      // En passant on the pawn that gives check ends the check.
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3", "e4d3", MoveFault::none},
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3", "e4e3", MoveFault::own_king_in_check},
  });
}

TEST(JudgeMove, CastlingConditions) {
  expect_judged({
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", MoveFault::none},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", MoveFault::none},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", MoveFault::none},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", MoveFault::none},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", "e1g1", MoveFault::castling_without_right},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq -", "e1c1", MoveFault::castling_without_right},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQk -", "e8c8", MoveFault::castling_without_right},
      {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq -", "e1g1", MoveFault::castling_without_right},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq -", "e1g1", MoveFault::castling_through_piece},
      {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -", "e1g1", MoveFault::castling_through_piece},
      {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", "e1c1", MoveFault::castling_through_piece},
      {"r3k2r/8/8/8/8/8/8/R2QK2R w KQkq -", "e1c1", MoveFault::castling_through_piece},
      {"4k3/4r3/8/8/8/8/8/R3K2R w KQ -", "e1g1", MoveFault::castling_out_of_check},
      {"4k3/4r3/8/8/8/8/8/R3K2R w KQ -", "e1c1", MoveFault::castling_out_of_check},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", MoveFault::none},
      {"4kr2/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", MoveFault::castling_through_check},
      {"4kr2/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", MoveFault::none},
      {"4k1r1/8/8/8/8/8/8/R3K2R w KQ -", "e1g1", MoveFault::castling_into_check},
      {"3rk3/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", MoveFault::castling_through_check},
      {"2r1k3/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", MoveFault::castling_into_check},
      {"1r2k3/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", MoveFault::none},  // b1 may be attacked
      {"4k3/8/8/8/8/8/6n1/R3K2R w KQ -", "e1g1", MoveFault::castling_out_of_check},
      {"4k3/8/8/8/8/8/7n/R3K2R w KQ -", "e1g1", MoveFault::castling_through_check},
      {"4k3/8/8/8/8/8/4n3/R3K2R w KQ -", "e1g1", MoveFault::castling_into_check},
      {"4k3/8/8/8/8/8/4n3/R3K2R w KQ -", "e1c1", MoveFault::castling_into_check},
      {"4k3/8/8/8/8/8/6p1/R3K2R w KQ -", "e1g1", MoveFault::castling_through_check},
      {"4k3/8/8/8/8/8/7p/R3K2R w KQ -", "e1g1", MoveFault::castling_into_check},
      {"r3k2r/8/8/8/8/8/8/R3K2R b kq -", "e8g8", MoveFault::none},
      {"r3k2r/8/8/8/8/8/8/4K1R1 b kq -", "e8g8", MoveFault::castling_into_check},
      {"r3k2r/8/8/8/B7/8/8/4K3 b kq -", "e8c8", MoveFault::castling_out_of_check},
      {"r3k2r/8/8/8/8/8/8/2K1R3 b kq -", "e8g8", MoveFault::castling_out_of_check},
  });
}

TEST(JudgeMove, CastlingRightsLostByKingAndRookMovesAndByTheRooksCapture) {
  const PositionSetup start_rights = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  // The h1 rook and the a8 rook go and come back: those two rights are gone.
  PositionSetup rooks = start_rights;
  for (const char* uci : {"h1h2", "a8a7", "h2h1", "a7a8"}) rooks = play(rooks, uci);
  EXPECT_EQ(rooks.rights.bits, castle_white_long | castle_black_short);
  EXPECT_EQ(judge(rooks, "e1g1"), MoveFault::castling_without_right);
  EXPECT_EQ(judge(rooks, "e1c1"), MoveFault::none);
  // The kings go and come back: every right is gone.
  PositionSetup kings = start_rights;
  for (const char* uci : {"e1e2", "e8e7", "e2e1", "e7e8"}) kings = play(kings, uci);
  EXPECT_EQ(kings.rights.bits, 0);
  EXPECT_EQ(judge(kings, "e1g1"), MoveFault::castling_without_right);
  EXPECT_EQ(judge(kings, "e1c1"), MoveFault::castling_without_right);
  // The a8 rook captured at home, another rook brought there: the right stays lost.
  PositionSetup captured = from_fen("r3k2r/1Br5/8/8/8/8/8/R3K2R w KQkq -");
  for (const char* uci : {"b7a8", "c7c8", "a8b7", "c8a8", "b7f3"}) captured = play(captured, uci);
  EXPECT_EQ(captured.rights.bits, castle_white_short | castle_white_long | castle_black_short);
  EXPECT_EQ(judge(captured, "e8c8"), MoveFault::castling_without_right);
  EXPECT_EQ(judge(captured, "e8g8"), MoveFault::none);

  struct RightsCase {
    const char* uci;
    uint8_t kept;
  };
  for (const RightsCase& c : std::initializer_list<RightsCase>{
           {"e1f1", castle_black_short | castle_black_long},
           {"e8d8", castle_white_short | castle_white_long},
           {"a1b1", 0x0F & ~castle_white_long},
           {"h1h5", 0x0F & ~castle_white_short},
           {"a8a1", 0x0F & ~castle_black_long & ~castle_white_long},  // rook takes rook
           {"h8g8", 0x0F & ~castle_black_short},
           {"d1d2", 0x0F},
       }) {
    CastlingRights rights;
    update_castling_rights(rights, uci_move(start_rights.position, c.uci));
    EXPECT_EQ(rights.bits, c.kept) << c.uci;
  }
}

TEST(JudgeMove, PromotionToKnightBishopRookOrQueenOnly) {
  const char* promote = "3r4/4P3/8/8/8/8/k7/4K3 w - -";
  expect_judged({
      {promote, "e7e8q", MoveFault::none},
      {promote, "e7e8n", MoveFault::none},
      {promote, "e7d8r", MoveFault::none},
      {promote, "e7d8b", MoveFault::none},
      {promote, "e7e8", MoveFault::promotion_missing},
      {promote, "e7d8", MoveFault::promotion_missing},
      {"3rk3/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", MoveFault::captures_king},
      {"4r3/4P3/8/8/8/8/k7/4K3 w - -", "e7e8q", MoveFault::pawn_push_blocked},
      {"4k3/8/8/8/8/8/1p6/4K3 b - -", "b2b1n", MoveFault::none},
      {"4k3/8/8/8/8/8/1p6/4K3 b - -", "b2b1", MoveFault::promotion_missing},
      {start, "e2e4q", MoveFault::promotion_off_last_rank},
  });
  const PositionSetup setup = from_fen(promote);
  for (const uint8_t piece : {uint8_t{0}, type_king, uint8_t{7}}) {
    EXPECT_EQ(judge_move(setup.position, setup.side, setup.occupied, setup.rights,
                         Move{piece, sq("e7"), sq("e8")}),
              MoveFault::promotion_wrong)
        << int{piece};
  }
}

TEST(JudgeMove, EveryFaultHasAShortReasonWithoutBraces) {
  EXPECT_EQ(fault_reason(MoveFault::none), "");
  EXPECT_EQ(fault_reason(MoveFault::own_king_in_check), "it leaves its own king in check");
  EXPECT_EQ(fault_reason(MoveFault::castling_without_right), "castling without the right");
  for (int fault = 1; fault <= static_cast<int>(MoveFault::promotion_off_last_rank); ++fault) {
    const std::string_view reason = fault_reason(static_cast<MoveFault>(fault));
    EXPECT_FALSE(reason.empty()) << fault;
    EXPECT_EQ(reason.find_first_of("{}"), std::string_view::npos) << reason;
    EXPECT_TRUE(reason[0] >= 'a' && reason[0] <= 'z') << reason;
  }
}


// The replay's plain path plays a slot move by its own, looser rules: a rook
// or bishop may "move" onto its own square, any piece onto one of its own
// side or the enemy king, a pawn straight onto a piece, two squares from
// any rank or back. What it lets through, the test it leaves to the full
// rules must refuse; a king's move is always judged in full.
TEST(JudgeMove, TestsLeftByTheReplaysOnePass) {
  struct Case {
    const char* fen;
    const char* uci;
    bool legal_once_played;
  };
  constexpr const char* pawns = "4k3/8/8/3p4/4P3/4p3/4P3/4K3 w - -";
  const Case cases[] = {
      {start, "e2e4", true},
      {start, "g1f3", true},
      {pawns, "e4d5", true},
      {"4k3/8/8/8/8/2b5/8/B3K3 w - -", "a1c3", true},
      {start, "a1a1", false},                               // onto its own square
      {start, "b1d2", false},                               // onto a piece of its own side
      {"4k3/8/8/8/8/8/8/4RK2 w - -", "e1e8", false},        // captures the king
      {pawns, "e2e3", false},                               // a push onto a piece
      {pawns, "e4e5", true},
      {"4k3/8/8/8/8/4P3/8/4K3 w - -", "e3e5", false},       // two squares off the home rank
      {"4k3/8/8/8/8/4P3/8/4K3 w - -", "e3e2", false},       // back
      {"4k3/8/8/8/8/4P3/8/4K3 w - -", "e3d4", false},       // diagonally onto nothing
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", false},     // en passant: judged in full
      {"4k3/8/8/8/8/8/8/4K3 w - -", "e1e2", false},         // the king: judged in full
      {"4k3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", false},
  };
  for (const Case& c : cases) {
    const PositionSetup setup = from_fen(c.fen);
    const Move move = uci_move(setup.position, c.uci);
    EXPECT_EQ(is_legal_once_played_plainly(setup.position, setup.side, move), c.legal_once_played)
        << c.fen << "  " << c.uci;
    // The -s run makes the same tests inside the plain path, which then
    // plays exactly these moves (a king's it leaves to the caller).
    if ((setup.position.board[move.from] & type_bits) == type_king) continue;
    const PieceEntry* pieces = pieces_of(setup.position, setup.side);
    uint8_t slot = 1;
    while (slot < 16 && pieces[slot].square != move.from) ++slot;
    ASSERT_LT(slot, 16) << c.fen;
    const SlotMove named{move, slot, (setup.position.board[move.from] & type_bits) == type_pawn};
    Position played = setup.position;
    uint64_t occupied = setup.occupied;
    char san[16];
    const PieceSquares squares_before = piece_squares_of(played, occupied);
    PieceSquares squares = squares_before;
    const bool taken = play_decoded_slot_move_by_chess_rules(played, setup.side, occupied, named,
                                                             pawn_slot_memory_of(played), san,
                                                             squares) != nullptr;
    EXPECT_EQ(taken, c.legal_once_played) << c.fen << "  " << c.uci << ", in the plain path";
    if (!taken) {
      EXPECT_EQ(std::memcmp(&played, &setup.position, sizeof played), 0) << c.uci;
      EXPECT_EQ(occupied, setup.occupied) << c.uci;
      EXPECT_EQ(squares, squares_before) << c.uci;
    } else {
      EXPECT_EQ(squares, piece_squares_of(played, occupied)) << c.uci;
    }
  }
}

}  // namespace
