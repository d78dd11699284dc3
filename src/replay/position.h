// The board on which every game is replayed: 64 squares, one 16-slot piece
// list per side, the side to move and the last two-square pawn step. Move
// codes name pieces by their slot, so the slot layout here is what the
// decoder and the move application agree on.
#pragma once

#include <cstdint>

// file * 8 + rank, both 0..7: a1 = 0, a8 = 7, b1 = 8, h8 = 63. File-major, as
// the format numbers squares: one rank up is +1, one file to the right +8.
using Square = uint8_t;

// Board bytes: bits 0-2 the piece type, bit 3 set for Black, 0 for an empty square.
inline constexpr uint8_t type_pawn = 1;
inline constexpr uint8_t type_knight = 2;
inline constexpr uint8_t type_bishop = 3;
inline constexpr uint8_t type_rook = 4;
inline constexpr uint8_t type_queen = 5;
inline constexpr uint8_t type_king = 6;
inline constexpr uint8_t type_bits = 7;
// Colour values of the two sides; `side_to_move` holds one of them.
inline constexpr uint8_t colour_white = 0;
inline constexpr uint8_t colour_black = 8;
inline constexpr uint8_t captured_mark = 0x80;

// One slot of a piece list, two bytes:
//   code: bits 0-2 piece type, bit 7 captured mark (no colour bit)   square: where it stands
// A captured entry keeps its slot and its last square.
struct PieceEntry {
  uint8_t code;
  uint8_t square;
};

// Slots: 0 king, 1 queen, 2/3 rooks of the a/h-file, 4/5 bishops of the c/f-file,
// 6/7 knights of the b/g-file, 8..15 the pawns of files a..h.
struct Position {
  uint8_t board[64];
  PieceEntry white_pieces[16];
  PieceEntry black_pieces[16];
  uint8_t side_to_move;         // colour_white or colour_black
  uint8_t double_step_pawn[2];  // [0] White, [1] Black: slot of a pawn that just stepped two, or 0
};

// A decoded half-move, three bytes:
//   piece: type after the move (the new type for a promotion)   from   to
// Both squares are always on the board (0..63), whatever the score bytes.
struct Move {
  uint8_t piece;
  uint8_t from;
  uint8_t to;
};

// The decoder's only memory between calls: whether the score is in word mode.
struct DecoderState {
  bool word_mode = false;
};

void setup_start_position(Position& position, DecoderState& decoder);

// A king move of two files towards h (short) or towards a (long), judged on the
// Move alone and on whole integers, wherever the king stands.
inline bool is_castle_short(const Move& move) {
  return (move.piece & 7) == 6 && move.to == move.from + 16;
}
inline bool is_castle_long(const Move& move) {
  return (move.piece & 7) == 6 && move.to + 16 == move.from;
}

inline int file_of(unsigned square) { return static_cast<int>(square / 8); }
inline int rank_of(unsigned square) { return static_cast<int>(square % 8); }
inline bool on_board(int square) { return square >= 0 && square < 64; }
// Rank 1 or rank 8: one more than the rank is then 8 or 1 (bits 1-2 clear).
inline bool on_edge_rank(unsigned square) { return ((square + 1) & 6) == 0; }

// Board access that treats anything off the board as an empty square: damaged
// scores can name such squares. (Writes go through the move application's
// board writer, which drops them there.)
inline uint8_t piece_on(const Position& position, int square) {
  return on_board(square) ? position.board[square] : 0;
}
// The board byte of a Move's square, which the decoder always gives as 0..63.
inline uint8_t piece_at(const Position& position, Square square) {
  return position.board[square & 63];
}

// Any side value other than White's counts as Black, as the piece lists are chosen.
// The side changes every half-move, so this chooses without a branch.
inline uint8_t other_side(uint8_t side) {
  return static_cast<uint8_t>((side == colour_white) * colour_black);
}
inline int side_direction(uint8_t side) { return side == colour_white ? 1 : -1; }

inline PieceEntry* pieces_of(Position& position, uint8_t side) {
  return side == colour_white ? position.white_pieces : position.black_pieces;
}
inline const PieceEntry* pieces_of(const Position& position, uint8_t side) {
  return side == colour_white ? position.white_pieces : position.black_pieces;
}
inline Square king_square(const Position& position, uint8_t side) {
  return pieces_of(position, side)[0].square;
}
