// Check and mate after a move. The mate search runs only when the king is in
// check and stops at the first legal reply: a king step to an unattacked
// square; with a single checker, a capture of it by a piece that is not
// pinned, a piece put between (a pawn push included), or en passant on the
// pawn that has just stepped two.
#include "replay/line_tables.h"
#include "rules/attacks.h"
#include "rules/chess_rules.h"
#include "common/invariant.h"

namespace {

// Whether the side's king, in check on `king`, can step to a square that no
// enemy piece attacks once it stands there: not onto its own pieces, and
// not onto a square that the enemy's pawns, knights or king attack (all
// found at once, so those steps are never looked at one by one).
bool king_can_step(const Position& position, uint8_t side, Square king, uint64_t occupied,
                   const PieceSquares& squares) {
  const uint8_t enemy = other_side(side);
  const PieceSets sets = piece_sets_of(squares, enemy);
  const Square enemy_king = king_square(position, enemy);
  // (A pawn never stands on its last rank, whose bits would otherwise wrap
  // into the next file.)
  constexpr uint64_t first_rank = 0x0101010101010101;
  constexpr uint64_t last_rank = first_rank << 7;
  const uint64_t pawns = sets.pawns;
  const uint64_t pawn_attacked = enemy == colour_black
                                     ? ((pawns & ~first_rank) << 7) | ((pawns & ~first_rank) >> 9)
                                     : ((pawns & ~last_rank) << 9) | ((pawns & ~last_rank) >> 7);
  uint64_t leaper_attacked = pawn_attacked | king_attacks(enemy_king);
  for (uint64_t knights = sets.knights; knights != 0; knights &= knights - 1) {
    leaper_attacked |= knight_attacks(lowest_square(knights));
  }
  // A slider taken by the step attacks nothing, and the king's own square
  // no longer blocks a line.
  const uint64_t without_king = occupied & ~square_bit(king);
  const auto line_attack = [&](uint64_t sliders, Square to) {
    for (; sliders != 0; sliders &= sliders - 1) {
      if ((squares_between(lowest_square(sliders), to) & without_king) == 0) return true;
    }
    return false;
  };
  for (uint64_t steps = king_attacks(king) & ~leaper_attacked & ~side_squares(squares, side);
       steps != 0; steps &= steps - 1) {
    const Square to = lowest_square(steps);
    const uint64_t live = ~square_bit(to);
    if (!line_attack(checks_of(type_rook, to) & sets.straight & live, to) &&
        !line_attack(checks_of(type_bishop, to) & sets.diagonal & live, to)) {
      return true;
    }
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
// can go to `to` and so end a single check, by taking the checker there or
// by standing between it and the king: then the only attack that can be
// left is one along the king's line through the square the piece leaves.
bool any_unpinned(const Position& position, uint8_t side, Square king, uint64_t movers, Square to,
                  uint64_t occupied) {
  for (; movers != 0; movers &= movers - 1) {
    const Square from = lowest_square(movers);
    const uint64_t after = (occupied & ~square_bit(from)) | square_bit(to);
    if (attacker_through(position, king, from, other_side(side), after, to) == 0) return true;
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

// Every piece of the side's enemy that attacks the side's king: the pawns
// and knights at once, then the sliders that share a line with it with
// nothing between. Most often none or one or two share a line: the first two
// are looked at whether they are there or not, with no branch (a loop's end
// would be mispredicted as often as not), a missing one standing in as h8
// and counting for nothing.
uint64_t checkers_of(const Position& position, uint8_t side, uint64_t occupied,
                     const PieceSquares& squares) {
  const Square king = king_square(position, side);
  const PieceSets mover = piece_sets_of(squares, other_side(side));
  uint64_t checkers =
      (mover.pawns & pawn_attacks(side, king)) | (mover.knights & knight_attacks(king));
  uint64_t sliders = (mover.straight & checks_of(type_rook, king)) |
                     (mover.diagonal & checks_of(type_bishop, king));
  const auto look_at_first = [&] {
    const uint64_t present = 0 - uint64_t{sliders != 0};
    const Square slider = lowest_square(sliders | uint64_t{1} << 63);
    const uint64_t free = 0 - uint64_t{(squares_between(slider, king) & occupied) == 0};
    checkers |= square_bit(slider) & free & present;
    sliders &= sliders - 1;
  };
  look_at_first();
  look_at_first();
  while (sliders != 0) [[unlikely]] look_at_first();
  return checkers;
}

// The side's knights and queens, rooks and bishops (in `own`) that reach
// `square` through `occupied`.
uint64_t pieces_reaching(const PieceSets& own, Square square, uint64_t occupied) {
  uint64_t reaching = own.knights & knight_attacks(square);
  for (uint64_t sliders = (own.straight & checks_of(type_rook, square)) |
                          (own.diagonal & checks_of(type_bishop, square));
       sliders != 0; sliders &= sliders - 1) {
    const Square slider = lowest_square(sliders);
    if ((squares_between(slider, square) & occupied) == 0) reaching |= square_bit(slider);
  }
  return reaching;
}

// A legal reply other than a king's step.
[[gnu::noinline]] bool has_other_legal_reply(const Position& position, uint8_t side,
                                             uint64_t occupied, const PieceSquares& squares) {
  const Square king = king_square(position, side);
  const uint64_t checkers = checkers_of(position, side, occupied, squares);
  if ((checkers & (checkers - 1)) != 0) return false;  // double check: only the king may move
  const Square checker = lowest_square(checkers);
  const PieceSets own = piece_sets_of(squares, side);
  // A pawn of the side takes the checker from where an enemy pawn there would take.
  const uint64_t capturers = pieces_reaching(own, checker, occupied) |
                             (own.pawns & pawn_attacks(other_side(side), checker));
  if (any_unpinned(position, side, king, capturers, checker, occupied)) return true;
  for (uint64_t between = squares_between(king, checker); between != 0;
       between &= between - 1) {
    const Square square = lowest_square(between);
    const uint64_t blockers =
        pieces_reaching(own, square, occupied) | pawn_pushers(position, side, square);
    if (any_unpinned(position, side, king, blockers, square, occupied)) return true;
  }
  return en_passant_escapes(position, side, king, occupied);
}

// The checker a pawn's capture or a castling may add (0 for none): en
// passant empties the square of the pawn taken, beside the from-square; the
// castling rook lands on the square the king crosses.
[[gnu::noinline]] uint64_t en_passant_or_castling_checker(const Position& position, uint8_t side,
                                                          uint64_t occupied, unsigned from,
                                                          unsigned to) {
  const uint8_t mover = other_side(side);
  const Square king = king_square(position, side);
  if ((position.board[to] & type_bits) == type_pawn) {
    const Square taken = static_cast<Square>(to - side_direction(mover));
    if ((occupied & square_bit(taken)) != 0) return 0;  // an ordinary capture
    return attacker_through(position, king, taken, mover, occupied, static_cast<Square>(to));
  }
  const Square rook = static_cast<Square>((from + to) / 2);
  const bool checks = (checks_of(type_rook, rook) & square_bit(king)) != 0 &&
                      (squares_between(rook, king) & occupied) == 0;
  return checks ? square_bit(rook) : 0;
}

// Check or mate, once the side's king is known to be attacked: most checks
// are answered by a king's step, looked for first; the checkers are needed
// only past it.
inline CheckState mate_search(const Position& position, uint8_t side, uint64_t occupied,
                              const PieceSquares& squares) {
  const bool reply =
      king_can_step(position, side, king_square(position, side), occupied, squares) ||
      has_other_legal_reply(position, side, occupied, squares);
  return reply ? CheckState::check : CheckState::mate;
}

}  // namespace

CheckState check_state(const Position& position, uint8_t side, uint64_t occupied) {
  side = side == colour_white ? colour_white : colour_black;
  const Square king = king_square(position, side);
  if (!is_attacked(position, king, other_side(side), occupied, 0)) return CheckState::none;
  return mate_search(position, side, occupied, piece_squares_of(position, occupied));
}

namespace {

CheckState check_state_after(const Position& position, uint8_t side, uint64_t occupied,
                             const Move& played) {
  side = side == colour_white ? colour_white : colour_black;
  const unsigned from = played.from & 63;
  const unsigned to = played.to & 63;
  const Square king = king_square(position, side);
  const uint8_t piece = position.board[to];
  // Before the move the mover's opponent was not in check, so every attack
  // on its king now is one the move has made: by the piece moved (or the
  // castling rook), or along the king's line through a square the move has
  // emptied. Together they are all the checkers.
  uint64_t checkers = 0;
  if ((piece_attacks(piece, to) & square_bit(king)) != 0 &&
      (squares_between(to, king) & occupied) == 0) {
    checkers = uint64_t{1} << to;
  }
  checkers |= attacker_through(position, king, from, other_side(side), occupied, to);
  const uint8_t type = piece & type_bits;
  if (type == type_pawn ? file_of(to) != file_of(from)
                        : type == type_king && (to == from + 16 || to + 16 == from)) {
    checkers |= en_passant_or_castling_checker(position, side, occupied, from, to);
  }
  if (checkers == 0) return CheckState::none;
  return mate_search(position, side, occupied, piece_squares_of(position, occupied));
}

}  // namespace

CheckState check_state(const Position& position, uint8_t side, uint64_t occupied,
                       const Move& played) {
  return check_state_after(position, side, occupied, played);
}

CheckState check_state(const Position& position, uint8_t side, uint64_t occupied,
                       const Move& played, const PieceSquares& squares) {
  PAWNSHIFT_ASSERT(squares == piece_squares_of(position, occupancy_of(position)));
  (void)played;  // the squares kept show every checker at once
  side = side == colour_white ? colour_white : colour_black;
  if (checkers_of(position, side, occupied, squares) == 0) return CheckState::none;
  return mate_search(position, side, occupied, squares);
}

// Out of line: the replay's loop calls it only after a check.
[[gnu::noinline]] CheckState check_or_mate(const Position& position, uint8_t side,
                                           uint64_t occupied, const PieceSquares& squares) {
  PAWNSHIFT_ASSERT(squares == piece_squares_of(position, occupancy_of(position)));
  side = side == colour_white ? colour_white : colour_black;
  return mate_search(position, side, occupied, squares);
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
