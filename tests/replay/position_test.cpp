// The start state, its reset from any state, and the castling tests on a Move.
#include "replay/position.h"

#include <gtest/gtest.h>

#include <cstring>

#include "replay_test_support.h"

namespace {

using namespace replay_test;

// The board and the two piece lists hold the same facts twice, so each entry is looked up on the
// board, where the side is added to its code. The count of 32 rules out extra pieces that no list
// entry names.
TEST(ReplayPosition, StartStateAgreesWithBoardAndTables) {
  const Position position = start_position();
  int pieces_on_board = 0;
  for (uint8_t piece : position.board) pieces_on_board += piece != 0;
  EXPECT_EQ(pieces_on_board, 32);

  for (uint8_t side : {colour_white, colour_black}) {
    for (int slot = 0; slot < 16; ++slot) {
      const PieceEntry entry = pieces_of(position, side)[slot];
      EXPECT_EQ(entry.code & captured_mark, 0) << int(slot);
      EXPECT_EQ(position.board[entry.square], entry.code + side) << int(side) << " " << slot;
    }
  }
  // The slot order is part of the contract, because the score's byte codes address pieces by slot.
  // Squares are file * 8 + rank, so the white king on e1 is 32 and the black one on e8 is 39.
  const PieceEntry white_expected[8] = {{6, 32}, {5, 24}, {4, 0}, {4, 56},
                                        {3, 16}, {3, 40}, {2, 8}, {2, 48}};
  const PieceEntry black_expected[8] = {{6, 39}, {5, 31}, {4, 7},  {4, 63},
                                        {3, 23}, {3, 47}, {2, 15}, {2, 55}};
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(position.white_pieces[slot].code, white_expected[slot].code) << slot;
    EXPECT_EQ(position.white_pieces[slot].square, white_expected[slot].square) << slot;
    EXPECT_EQ(position.black_pieces[slot].code, black_expected[slot].code) << slot;
    EXPECT_EQ(position.black_pieces[slot].square, black_expected[slot].square) << slot;
    // Pawn slots follow the files: slot 11 holds square 25 (d2) for white and 30 (d7) for black.
    EXPECT_EQ(position.white_pieces[8 + slot].square, slot * 8 + 1);
    EXPECT_EQ(position.black_pieces[8 + slot].square, slot * 8 + 6);
  }
  EXPECT_EQ(position.board[sq("b8")], b_knight);  // the list code carries no colour bit
  EXPECT_EQ(king_square(position, colour_white), 32);
  EXPECT_EQ(king_square(position, colour_black), 39);
  EXPECT_EQ(position.side_to_move, colour_white);
  EXPECT_EQ(position.double_step_pawn[0], 0);
  EXPECT_EQ(position.double_step_pawn[1], 0);
}

// The two fill patterns differ in every bit, so a byte the setup leaves unwritten makes memcmp
// fail, padding included.
TEST(ReplayPosition, ResetFromAnyStateGivesTheSameBytes) {
  Position fresh;
  std::memset(&fresh, 0xA5, sizeof fresh);
  DecoderState decoder;
  setup_start_position(fresh, decoder);

  Position used;
  std::memset(&used, 0x5A, sizeof used);
  used.white_pieces[3].code = 0x84;
  used.black_pieces[9].code = 5;
  used.side_to_move = colour_black;
  used.double_step_pawn[1] = 12;
  // Word mode left on from an earlier game would make the decoder read the next score's byte codes
  // as two-byte words.
  decoder.word_mode = true;
  setup_start_position(used, decoder);

  EXPECT_EQ(std::memcmp(&fresh, &used, sizeof fresh), 0);
  EXPECT_FALSE(decoder.word_mode);
}

// Both answers are stored for each move, so a move taken for the wrong kind of castling fails too.
struct CastleCase {
  Move move;
  bool is_short;
  bool is_long;
};

TEST(ReplayPosition, CastlingTestsLookAtTheMoveAlone) {
  // Two files are 16 squares apart, so short castling is from + 16 and long is from - 16. In the
  // wrapping rows, 56 + 16 is 72, which would become 8 modulo 64.
  const CastleCase cases[] = {
      {{6, 32, 48}, true, false},   // e1-g1
      {{6, 39, 23}, false, true},   // e8-c8
      {{6, 27, 43}, true, false},   // d4-f4: any square will do
      {{14, 32, 48}, true, false},  // only the type bits of the piece count
      {{5, 32, 48}, false, false},  // a queen
      {{6, 32, 40}, false, false},  // one file
      {{6, 56, 8}, false, false},   // h1 + 16 would wrap to b1: whole integers, no wrap
      {{6, 8, 56}, false, false},
  };
  for (const CastleCase& c : cases) {
    EXPECT_EQ(is_castle_short(c.move), c.is_short) << int(c.move.from) << "-" << int(c.move.to);
    EXPECT_EQ(is_castle_long(c.move), c.is_long) << int(c.move.from) << "-" << int(c.move.to);
  }
}

// The rank is the square modulo 8, so the edge squares are spread over the whole range, and all 64
// are tried.
TEST(ReplayPosition, EdgeRanksAreTheFirstAndTheLast) {
  for (unsigned square = 0; square < 64; ++square) {
    EXPECT_EQ(on_edge_rank(square), rank_of(square) == 0 || rank_of(square) == 7) << square;
  }
}

}  // namespace
