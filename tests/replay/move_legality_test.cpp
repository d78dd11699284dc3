// The partial legality test: geometry, path, and the shield of the own king
// against sliders, and everything it deliberately does not look at.
#include "replay/move_legality.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "replay_test_support.h"

namespace {

using namespace replay_test;

// Checks a move legality test that covers piece geometry, free squares between the two ends, and
// whether a piece leaves the line on which it covers its own king. Rows of this type pair a
// position and a move with the expected answer, and expect_cases runs them; the path, alignment
// and shield helpers are also called directly. Squares count as file * 8 + rank, so e1 is 32 and
// e4 is 35.
struct LegalityCase {
  const char* what;
  Position position;
  Move move;
  bool legal;
};

Move mv(uint8_t piece, const char* from, const char* to) { return {piece, sq(from), sq(to)}; }

// EXPECT_EQ does not end the test, so a failing row is reported by its text and the later rows
// still run.
void expect_cases(std::initializer_list<LegalityCase> cases) {
  for (const LegalityCase& c : cases) {
    EXPECT_EQ(is_move_legal(c.position, c.move), c.legal) << c.what;
  }
}

// The three slider rows are stopped by an own pawn on the very next square. The path from e2 to e5
// is free, so that row fails on distance alone: a pawn may change rank by one or two.
TEST(ReplayLegality, FromTheStartPosition) {
  const Position start = start_position();
  expect_cases({
      {"Nf3", start, mv(2, "g1", "f3"), true},
      {"e4", start, mv(1, "e2", "e4"), true},
      {"Ra3 through a2", start, mv(4, "a1", "a3"), false},
      {"Be3 through d2", start, mv(3, "c1", "e3"), false},
      {"Qd3 through d2", start, mv(5, "d1", "d3"), false},
      {"e5: three ranks", start, mv(1, "e2", "e5"), false},
      {"empty from-square", start, mv(2, "e4", "f6"), false},
  });
}

// A shielding piece may move only along the line it shares with its king. On the e-file, e4 to e6
// keeps king, from-square and to-square aligned and passes, while e4 to d4 uncovers the rook on
// e8. On the anti-diagonal, file plus rank is 7 for h1, f3 and a8 but 8 for e5.
TEST(ReplayLegality, ShieldOnEachKindOfLine) {
  const Position file = make_position({{"e1", w_king}, {"e4", w_knight}, {"e8", b_rook}});
  const Position file_rook = make_position({{"e1", w_king}, {"e4", w_rook}, {"e8", b_rook}});
  const Position rank = make_position({{"a4", w_king}, {"c4", w_knight}, {"h4", b_queen}});
  const Position diagonal = make_position({{"a1", w_king}, {"c3", w_knight}, {"h8", b_bishop}});
  const Position anti = make_position({{"h1", w_king}, {"f3", w_knight}, {"a8", b_queen}});
  // The side to move selects whose king is looked up, so this position must name black for the
  // bishop to count as the shield.
  const Position black_side =
      make_position({{"e8", b_king}, {"e5", b_bishop}, {"e1", w_rook}}, colour_black);
  expect_cases({
      {"file: knight leaves", file, mv(2, "e4", "f6"), false},
      {"file: rook stays on the line", file_rook, mv(4, "e4", "e6"), true},
      {"file: rook to e7", file_rook, mv(4, "e4", "e7"), true},
      {"file: rook takes the slider", file_rook, mv(4, "e4", "e8"), true},
      {"file: rook leaves", file_rook, mv(4, "e4", "d4"), false},
      {"rank: knight leaves", rank, mv(2, "c4", "d6"), false},
      {"diagonal: knight leaves", diagonal, mv(2, "c3", "e4"), false},
      {"anti-diagonal: knight leaves", anti, mv(2, "f3", "e5"), false},
      {"black: bishop leaves the file", black_side, mv(3, "e5", "d6"), false},
  });
}

// The slider stands on the last square the scan may visit, so a loop ending one step early would
// miss it. From d4, three steps of -9 lead from square 27 to 0, which is a1 and must still be
// read.
TEST(ReplayLegality, ShieldScanReachesTheEdgeSquare) {
  const Position file_edge = make_position({{"e8", w_king}, {"e5", w_bishop}, {"e1", b_rook}});
  const Position diagonal_edge =
      make_position({{"f6", w_king}, {"d4", w_knight}, {"a1", b_bishop}});
  expect_cases({
      {"rook on e1", file_edge, mv(3, "e5", "d6"), false},
      {"bishop on a1, to e6", diagonal_edge, mv(2, "d4", "e6"), false},
      {"bishop on a1, to b5", diagonal_edge, mv(2, "d4", "b5"), false},
      {"bishop on a1, to f3", diagonal_edge, mv(2, "d4", "f3"), false},
  });
}

// The first piece beyond the shield decides, and it must be an enemy that moves along that kind of
// line. In the last row the scan has no squares left: one more step from e8, square 39, would give
// 40, which is f1 and not on the file.
TEST(ReplayLegality, NoShieldWithoutAMatchingEnemySlider) {
  expect_cases({
      {"own rook beyond", make_position({{"e1", w_king}, {"e4", w_knight}, {"e8", w_rook}}),
       mv(2, "e4", "f6"), true},
      {"own piece before the enemy rook",
       make_position({{"e1", w_king}, {"e4", w_knight}, {"e6", w_pawn}, {"e8", b_rook}}),
       mv(2, "e4", "f6"), true},
      {"piece between king and shield",
       make_position({{"e1", w_king}, {"e2", b_pawn}, {"e4", w_knight}, {"e8", b_rook}}),
       mv(2, "e4", "f6"), true},
      {"bishop on a file", make_position({{"e1", w_king}, {"e4", w_knight}, {"e8", b_bishop}}),
       mv(2, "e4", "f6"), true},
      {"rook on a diagonal", make_position({{"a1", w_king}, {"c3", w_knight}, {"h8", b_rook}}),
       mv(2, "c3", "e4"), true},
      {"queen on a diagonal", make_position({{"a1", w_king}, {"c3", w_knight}, {"h8", b_queen}}),
       mv(2, "c3", "e4"), false},
      {"knight beyond", make_position({{"e1", w_king}, {"e4", w_bishop}, {"e8", b_knight}}),
       mv(3, "e4", "f5"), true},
      {"shield on the edge, nothing beyond",
       make_position({{"e1", w_king}, {"e8", w_rook}, {"d8", b_queen}}), mv(4, "e8", "d8"), true},
  });
}

// The side argument names the king, not the owner of the piece on the square. A white knight on e5
// can therefore shield the black king from a white rook, which is how a discovered check is found.
TEST(ReplayLegality, KingShieldIgnoresThePieceOnTheSquare) {
  const Position white_rook = make_position(
      {{"e8", b_king}, {"e5", w_knight}, {"e1", w_rook}, {"a1", w_king}}, colour_white);
  const Position black_rook = make_position(
      {{"e8", b_king}, {"e5", w_knight}, {"e1", b_rook}, {"a1", w_king}}, colour_white);
  EXPECT_TRUE(is_pinned_or_shielding(white_rook, sq("e5"), colour_black));
  EXPECT_FALSE(is_pinned_or_shielding(black_rook, sq("e5"), colour_black));
  EXPECT_FALSE(is_pinned_or_shielding(white_rook, sq("e3"), colour_black));  // e5 stands between
  // Only the board cell of the copy is cleared, so the answer has to come from the lines around e5
  // and not from its occupant.
  Position empty_shield = white_rook;
  empty_shield.board[sq("e5")] = 0;
  EXPECT_TRUE(is_pinned_or_shielding(empty_shield, sq("e5"), colour_black));  // an empty square
  EXPECT_FALSE(is_pinned_or_shielding(white_rook, sq("e8"), colour_black));   // the king's own square
  EXPECT_FALSE(is_pinned_or_shielding(white_rook, sq("d5"), colour_black));   // off the king's lines
}

// These rows pin down answers that full chess rules would reject, so that tightening the test by
// accident shows up. The path check looks strictly between the ends: e4 to e5 passes onto a
// knight, while e4 to e6 fails because of it.
TEST(ReplayLegality, WhatTheTestDoesNotExamine) {
  const Position pawns = make_position(
      {{"a1", w_king}, {"e4", w_pawn}, {"e5", b_knight}, {"d5", w_bishop}, {"h8", b_king}});
  const Position king_in_line = make_position({{"e1", w_king}, {"e8", b_rook}, {"h8", b_king}});
  // For a king move of two files the single square between is all that counts. The knight on g1
  // does not stop e1 to g1, but the queen on d1 stops e1 to c1.
  const Position castle_f1_only = make_position(
      {{"e1", w_king}, {"g1", w_knight}, {"h1", w_rook}, {"d1", w_queen}, {"c2", b_rook}});
  const Position d4_king = make_position({{"d4", w_king}, {"h8", b_king}});
  const Position wrong_colour = make_position({{"e1", w_king}, {"c3", b_knight}, {"h8", b_king}});
  expect_cases({
      {"pawn one back", pawns, mv(1, "e4", "e3"), true},
      {"pawn two back", pawns, mv(1, "e4", "e2"), true},
      {"pawn diagonal onto empty", pawns, mv(1, "e4", "f5"), true},
      {"pawn straight onto a piece", pawns, mv(1, "e4", "e5"), true},
      {"pawn two steps blocked", pawns, mv(1, "e4", "e6"), false},
      {"pawn two steps from rank 4", make_position({{"a1", w_king}, {"c4", w_pawn}}),
       mv(1, "c4", "c6"), true},
      {"pawn onto own piece", pawns, mv(1, "e4", "d5"), true},
      {"king into a rook's line", king_in_line, mv(6, "e1", "e2"), true},
      {"short castling needs only f1", castle_f1_only, mv(6, "e1", "g1"), true},
      {"long castling blocked on d1", castle_f1_only, mv(6, "e1", "c1"), false},
      {"two-file king move from d4", d4_king, mv(6, "d4", "f4"), true},
      {"three-file king move", d4_king, mv(6, "d4", "g4"), false},
      {"piece of the other colour, wrong piece", wrong_colour, mv(5, "c3", "d5"), true},
  });
  // With d1 empty the long move passes, although no rook stands on a1 and the black rook on c2
  // attacks c1.
  Position castle_d1_empty = castle_f1_only;
  castle_d1_empty.board[sq("d1")] = 0;
  EXPECT_TRUE(is_move_legal(castle_d1_empty, mv(6, "e1", "c1")));
}

// Both differences are 0 here, which satisfies the line rules of bishop, rook and queen and the
// king's limit of one step. A pawn needs a rank change of 1 or 2 and a knight a total of 3, so
// those two fail.
TEST(ReplayLegality, MoveOntoItsOwnSquare) {
  for (uint8_t piece : {w_pawn, w_knight, w_bishop, w_rook, w_queen}) {
    const Position position = make_position({{"a1", w_king}, {"d4", piece}});
    EXPECT_EQ(is_geometry_legal(position, mv(piece, "d4", "d4")),
              piece != w_pawn && piece != w_knight)
        << int(piece);
  }
  const Position king = make_position({{"d4", w_king}});
  EXPECT_TRUE(is_geometry_legal(king, mv(6, "d4", "d4")));
}

// Squares without a common line count as blocked, so a knight move must be judged without this
// helper. The lone pawn on d4 lies inside some of these lines, at the end of others, and beside
// the h5 to a5 rank.
TEST(ReplayLegality, PathAndAlignmentHelpers) {
  const Position position = make_position({{"d4", w_pawn}});
  EXPECT_TRUE(is_path_blocked(position, sq("g1"), sq("f3")));   // no common line
  EXPECT_FALSE(is_path_blocked(position, sq("d3"), sq("e4")));  // neighbours
  EXPECT_FALSE(is_path_blocked(position, sq("d4"), sq("d4")));
  EXPECT_TRUE(is_path_blocked(position, sq("d1"), sq("d8")));
  EXPECT_TRUE(is_path_blocked(position, sq("d8"), sq("d1")));
  EXPECT_FALSE(is_path_blocked(position, sq("d4"), sq("d8")));  // the ends do not count
  EXPECT_TRUE(is_path_blocked(position, sq("a1"), sq("h8")));
  EXPECT_TRUE(is_path_blocked(position, sq("g7"), sq("b2")));
  EXPECT_TRUE(is_path_blocked(position, sq("a7"), sq("g1")));
  EXPECT_TRUE(is_path_blocked(position, sq("g1"), sq("a7")));
  EXPECT_TRUE(is_path_blocked(position, sq("h4"), sq("a4")));
  EXPECT_FALSE(is_path_blocked(position, sq("h5"), sq("a5")));

  EXPECT_TRUE(are_aligned(sq("a1"), sq("a5"), sq("a8")));
  EXPECT_TRUE(are_aligned(sq("a3"), sq("e3"), sq("h3")));
  EXPECT_TRUE(are_aligned(sq("b2"), sq("e5"), sq("h8")));
  EXPECT_TRUE(are_aligned(sq("a8"), sq("d5"), sq("h1")));
  EXPECT_TRUE(are_aligned(sq("c3"), sq("f6"), sq("c3")));  // a square given twice
  EXPECT_FALSE(are_aligned(sq("a1"), sq("a5"), sq("b8")));
  // Each neighbouring pair shares a line, a diagonal and then a file, but all three squares must
  // lie on the same one.
  EXPECT_FALSE(are_aligned(sq("a1"), sq("b2"), sq("b3")));
  EXPECT_FALSE(are_aligned(sq("e1"), sq("f3"), sq("e1")));
}

}  // namespace
