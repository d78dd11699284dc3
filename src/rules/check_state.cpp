// Check and mate after a move. The mate search runs only when the king is in
// check and stops at the first legal reply: a king step to an unattacked
// square; with a single checker, a capture of it or a piece put between
// (a pawn push included); en passant on the pawn that has just stepped two.
#include "replay/line_tables.h"
#include "rules/attacks.h"
#include "rules/chess_rules.h"

namespace {

bool king_can_step(const Position& position, uint8_t side, Square king, uint64_t occupied) {
  for (uint64_t steps = king_attacks(king); steps != 0; steps &= steps - 1) {
    const Square to = lowest_square(steps);
    const uint8_t target = position.board[to];
    if (target != 0 && (target & colour_black) == side) continue;
    if (!king_attacked_after(position, side, to, king, to, to, occupied)) return true;
  }
  return false;
}

// The side's pawns that can push onto the empty `square`, by one step or two.
uint64_t pawn_pushers(const Position& position, uint8_t side, Square square) {
  const int direction = side_direction(side);
  const int rank = rank_of(square);
  const uint8_t pawn = static_cast<uint8_t>(type_pawn | side);
  // A pawn stands between the second and the seventh rank.
  if (rank - direction < 1 || rank - direction > 6) return 0;
  const Square one_back = static_cast<Square>(square - direction);
  if (position.board[one_back] == pawn) return square_bit(one_back);
  const bool double_step_target = rank == (side == colour_white ? 3 : 4);
  if (double_step_target && position.board[one_back] == 0 &&
      position.board[one_back - direction] == pawn) {
    return square_bit(one_back - direction);
  }
  return 0;
}

// Whether one of `movers` (squares of the side's pieces other than the king)
// can go to `to` without leaving its king attacked.
bool any_safe(const Position& position, uint8_t side, Square king, uint64_t movers, Square to,
              uint64_t occupied) {
  for (; movers != 0; movers &= movers - 1) {
    const Square from = lowest_square(movers);
    if (!king_attacked_after(position, side, king, from, to, to, occupied)) return true;
  }
  return false;
}

// The side's en-passant captures of the enemy pawn that has just stepped two.
bool en_passant_escapes(const Position& position, uint8_t side, Square king, uint64_t occupied) {
  const uint8_t enemy = other_side(side);
  const uint8_t slot = position.double_step_pawn[colour_index(enemy)] & 15;
  if (slot == 0) return false;
  const Square passed = pieces_of(position, enemy)[slot].square & 63;
  if (position.board[passed] != (type_pawn | enemy)) return false;
  if (rank_of(passed) != (side == colour_white ? 4 : 3)) return false;
  const Square to = static_cast<Square>(passed + side_direction(side));
  if (position.board[to] != 0) return false;
  // The takers stand beside the passed pawn, where an enemy pawn on `to` would attack.
  const uint64_t takers =
      holding(position, pawn_attacks(enemy, to), static_cast<uint8_t>(type_pawn | side));
  for (uint64_t squares = takers; squares != 0; squares &= squares - 1) {
    if (!king_attacked_after(position, side, king, lowest_square(squares), to, passed,
                             occupied)) {
      return true;
    }
  }
  return false;
}

bool has_legal_reply(const Position& position, uint8_t side, uint64_t occupied,
                     uint64_t checkers) {
  const Square king = king_square(position, side);
  if (king_can_step(position, side, king, occupied)) return true;
  if ((checkers & (checkers - 1)) != 0) return false;  // double check: only the king may move
  const Square checker = lowest_square(checkers);
  const uint64_t others = ~square_bit(king);
  const uint64_t capturers = (slider_attackers(position, checker, side, occupied) |
                              knight_attackers(position, checker, side, occupied) |
                              pawn_attackers(position, checker, side, occupied)) &
                             others;
  if (any_safe(position, side, king, capturers, checker, occupied)) return true;
  for (uint64_t between = squares_between(king, checker); between != 0;
       between &= between - 1) {
    const Square square = lowest_square(between);
    const uint64_t blockers = (slider_attackers(position, square, side, occupied) |
                               knight_attackers(position, square, side, occupied) |
                               pawn_pushers(position, side, square)) &
                              others;
    if (any_safe(position, side, king, blockers, square, occupied)) return true;
  }
  return en_passant_escapes(position, side, king, occupied);
}

}  // namespace

CheckState check_state(const Position& position, uint8_t side, uint64_t occupied) {
  side = side == colour_white ? colour_white : colour_black;
  const uint64_t checkers =
      attackers_to(position, king_square(position, side), other_side(side), occupied);
  if (checkers == 0) return CheckState::none;
  return has_legal_reply(position, side, occupied, checkers) ? CheckState::check
                                                              : CheckState::mate;
}

std::string_view check_suffix_of(CheckState state) {
  switch (state) {
    case CheckState::check:
      return "+";
    case CheckState::mate:
      return "#";
    default:
      return "";
  }
}
