// The three tests of a Move's legality and the line helpers they share with the
// SAN writer's disambiguation and check mark, as lookups in constant line
// tables against the position's occupancy bitboard.
#include "replay/move_legality.h"

#include "replay/line_tables.h"

namespace {

// Whether a piece moves along a line of this kind: a queen on every line, a
// rook on files and ranks (straight lines), a bishop on diagonals.
bool slides_along(uint8_t piece, bool straight_line) {
  const uint8_t type = piece & type_bits;
  if (type == type_queen) return true;
  return type == (straight_line ? type_rook : type_bishop);
}

}  // namespace

bool is_path_blocked(uint64_t occupied, Square a, Square b) {
  return !share_line(a, b) || (squares_between(a, b) & occupied) != 0;
}

bool is_pinned_or_shielding(const Position& position, uint64_t occupied, Square s, uint8_t side) {
  const int king = king_square(position, side) & 63;
  // The pieces past s on the king's line through it (none when s is the king's
  // square or shares no line with it): the first one met there decides, if
  // nothing stands between the king and s. The two tests are made as one:
  // their outcomes vary from move to move with no pattern a branch predictor
  // learns, and one wrong guess costs more than the test.
  const uint64_t between = squares_between(king, s) & occupied;
  const uint64_t beyond = squares_past(king, s) & occupied & (0 - uint64_t{between == 0});
  if (beyond == 0) return false;
  // Going from the king through s, square numbers rise or fall all the way.
  const int first = s > king ? __builtin_ctzll(beyond) : 63 - __builtin_clzll(beyond);
  const uint8_t piece = position.board[first];
  const uint8_t own_colour = side == colour_white ? colour_white : colour_black;
  if ((piece & colour_black) == own_colour) return false;
  return slides_along(piece, file_of(s) == file_of(king) || rank_of(s) == rank_of(king));
}

bool is_geometry_legal(const Position& position, uint64_t occupied, const Move& move) {
  const uint8_t type = piece_at(position, move.from) & type_bits;
  if (!is_bit_set(reach_of(type, move.from), move.to)) return false;
  // The path along the line must be free; a knight's leap has no squares between.
  return (squares_between(move.from, move.to) & occupied) == 0;
}

bool is_move_legal(const Position& position, uint64_t occupied, const Move& move) {
  return is_move_legal(position, position.side_to_move, occupied, move);
}

bool is_move_legal(const Position& position, uint8_t side, uint64_t occupied, const Move& move) {
  if (!is_geometry_legal(position, occupied, move)) return false;
  const Square king = king_square(position, side);
  return !(is_pinned_or_shielding(position, occupied, move.from, side) &&
           !are_aligned(move.from, move.to, king));
}

bool are_aligned(Square x, Square y, Square z) {
  const auto same = [](int a, int b, int c) { return a == b && b == c; };
  return same(file_of(x), file_of(y), file_of(z)) || same(rank_of(x), rank_of(y), rank_of(z)) ||
         same(file_of(x) - rank_of(x), file_of(y) - rank_of(y), file_of(z) - rank_of(z)) ||
         same(file_of(x) + rank_of(x), file_of(y) + rank_of(y), file_of(z) + rank_of(z));
}

bool is_path_blocked(const Position& position, Square a, Square b) {
  return is_path_blocked(occupancy_of(position), a, b);
}
bool is_pinned_or_shielding(const Position& position, Square s, uint8_t side) {
  return is_pinned_or_shielding(position, occupancy_of(position), s, side);
}
bool is_geometry_legal(const Position& position, const Move& move) {
  return is_geometry_legal(position, occupancy_of(position), move);
}
bool is_move_legal(const Position& position, const Move& move) {
  return is_move_legal(position, occupancy_of(position), move);
}
