// The tests of the rules of chess that the replay's plain path (slot_move.h)
// does not make for a move other than a king's: the target is empty or an
// enemy piece other than the king, and a pawn pushes, steps two from its
// home rank over a free square or captures. Out of check, a move the one
// pass plays that passes them is legal.
#pragma once

#include <cstdint>

#include "replay/position.h"

namespace plain_legality_detail {

constexpr bool fair_for(unsigned target, uint8_t side) {
  return target == 0 || (((target ^ side) & colour_black) != 0 && (target & type_bits) != type_king);
}
constexpr uint32_t fair_targets_of(uint8_t side) {
  uint32_t set = 0;
  for (unsigned target = 0; target < 32; ++target) set |= uint32_t{fair_for(target, side)} << target;
  return set;
}
inline constexpr uint32_t fair_targets[2] = {fair_targets_of(colour_white),
                                             fair_targets_of(colour_black)};

}  // namespace plain_legality_detail

// Onto an empty square or an enemy piece other than the king, for `side`
// (colour_white or colour_black): the board bytes that are, as bits of a set
// for each side, so that the test is one lookup and no branch (one on a
// capture would often be mispredicted).
inline bool is_fair_target(unsigned target, uint8_t side) {
  return ((plain_legality_detail::fair_targets[side == colour_white ? 0 : 1] >> (target & 31)) &
          1) != 0;
}

// A pawn's push, double step from its home rank over a free square, or
// capture of the piece on `target` (the board byte of `to`; no en passant),
// the piece after it (`piece`, a type) a knight, bishop, rook or queen
// exactly when it reaches the last rank.
inline bool is_plain_pawn_step(const Position& position, uint8_t side, unsigned from, unsigned to,
                               unsigned target, unsigned piece) {
  const int direction = side_direction(side);
  const int file_change = file_of(to) - file_of(from);
  const bool shape =
      target != 0 ? (file_change == 1 || file_change == -1) && rank_of(to) == rank_of(from) + direction
                  : to == from + direction ||
                        (to == from + 2 * direction &&
                         rank_of(from) == (side == colour_white ? 1 : 6) &&
                         position.board[from + direction] == 0);
  const bool piece_kept =
      on_edge_rank(to) ? piece - unsigned{type_knight} < 4 : piece == type_pawn;
  return shape & piece_kept;
}
