// The squares of every kind of piece on the board, one bitboard per board
// byte, kept up to date move by move by a replay that asks the attack tests
// often: a king's step and the mate search then find the enemy's pawns,
// knights and sliders in a few loads instead of a pass over the board.
#pragma once

#include <array>
#include <cstdint>

#include "replay/position.h"

struct PieceSquares {
  // [board byte]: the squares holding it. Entry 0, the empty square's, only
  // ever loses bits, so it stays empty: a move onto an empty square clears
  // its target there.
  std::array<uint64_t, 16> of{};
  bool operator==(const PieceSquares&) const = default;
};

// From the board, as it stands (the pieces are found through `occupied`, the
// board's occupancy).
inline PieceSquares piece_squares_of(const Position& position, uint64_t occupied) {
  PieceSquares squares;
  for (; occupied != 0; occupied &= occupied - 1) {
    const int square = __builtin_ctzll(occupied);
    squares.of[position.board[square] & 15] |= uint64_t{1} << square;
  }
  return squares;
}

// An ordinary move or capture (no castling, en passant or promotion): the
// board byte `moved` went from `from` to `to`, where the board byte `target`
// (0 for none) stood.
inline void move_piece_squares(PieceSquares& squares, unsigned moved, unsigned target,
                               unsigned from, unsigned to) {
  const uint64_t to_bit = uint64_t{1} << (to & 63);
  squares.of[target & 15] &= ~to_bit;
  squares.of[moved & 15] ^= (uint64_t{1} << (from & 63)) | to_bit;
}

// Every piece of `side` (colour_white or colour_black).
inline uint64_t side_squares(const PieceSquares& squares, uint8_t side) {
  const unsigned colour = side == colour_white ? colour_white : colour_black;
  return squares.of[colour | type_pawn] | squares.of[colour | type_knight] |
         squares.of[colour | type_bishop] | squares.of[colour | type_rook] |
         squares.of[colour | type_queen] | squares.of[colour | type_king];
}
