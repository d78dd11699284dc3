// Small helpers for the replay tests: squares by name and positions built from
// a list of placements, with piece lists that agree with the board.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "replay/position.h"

namespace replay_test {

constexpr Square sq(const char* name) {
  return static_cast<Square>((name[0] - 'a') * 8 + (name[1] - '1'));
}

// Board bytes by colour and piece.
constexpr uint8_t w_pawn = 1, w_knight = 2, w_bishop = 3, w_rook = 4, w_queen = 5, w_king = 6;
constexpr uint8_t b_pawn = 9, b_knight = 10, b_bishop = 11, b_rook = 12, b_queen = 13, b_king = 14;

// A piece on a square; `slot` -1 lets the builder choose (king 0, then the
// piece's home slots, then the pawn slots, then any free one).
struct Placement {
  const char* square;
  uint8_t piece;
  int slot = -1;
};

// An unused slot: no type and a square off the board, so no search matches it.
constexpr PieceEntry empty_slot{0, 64};

inline int home_slot(uint8_t type, const PieceEntry* pieces) {
  static constexpr int first[8] = {-1, 8, 6, 4, 2, 1, 0, -1};
  static constexpr int count[8] = {0, 8, 2, 2, 2, 1, 1, 0};
  for (int s = first[type]; s >= 0 && s < first[type] + count[type]; ++s) {
    if (pieces[s].square == empty_slot.square) return s;
  }
  for (int s = 8; s < 16; ++s) {
    if (pieces[s].square == empty_slot.square) return s;
  }
  for (int s = 1; s < 16; ++s) {
    if (pieces[s].square == empty_slot.square) return s;
  }
  return -1;
}

inline Position make_position(std::initializer_list<Placement> placements,
                              uint8_t side_to_move = colour_white) {
  Position position{};
  for (PieceEntry& entry : position.white_pieces) entry = empty_slot;
  for (PieceEntry& entry : position.black_pieces) entry = empty_slot;
  position.side_to_move = side_to_move;
  // Explicit slots first, so automatic ones do not take them.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Placement& placement : placements) {
      if ((placement.slot >= 0) != (pass == 0)) continue;
      const uint8_t type = placement.piece & type_bits;
      PieceEntry* pieces = pieces_of(position, placement.piece & colour_black);
      const int slot = placement.slot >= 0 ? placement.slot : home_slot(type, pieces);
      pieces[slot] = {type, sq(placement.square)};
      position.board[sq(placement.square)] = placement.piece;
    }
  }
  return position;
}

inline Position start_position() {
  Position position{};
  DecoderState decoder;
  setup_start_position(position, decoder);
  return position;
}

}  // namespace replay_test
