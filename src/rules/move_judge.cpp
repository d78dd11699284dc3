// Judging a decoded Move by the full rules of chess: the mover is the side's
// own piece of the Move's type, it moves that way over a free path onto an
// empty square or an enemy piece other than the king, pawns push, capture,
// take en passant and promote as they must, castling keeps its conditions,
// and afterwards the own king is not attacked.
#include <array>

#include "common/invariant.h"

#include "replay/line_tables.h"
#include "replay/plain_legality.h"
#include "rules/attacks.h"
#include "rules/chess_rules.h"

namespace {

// What the caller knows of the side's check before the move.
enum class CheckKnown : uint8_t { not_in_check, in_check, unknown };

// By MoveFault.
constexpr std::array<std::string_view, 19> fault_reasons = {
    "",
    "no piece of the side to move stands on its from-square",
    "the piece on its from-square is of another type",
    "the piece does not move that way",
    "a piece stands in its path",
    "it lands on a piece of its own side",
    "it captures the king",
    "a piece blocks the pawn's way",
    "the pawn's diagonal step captures nothing",
    "en passant only right after the double step",
    "it leaves its own king in check",
    "castling without the right",
    "castling through a piece",
    "castling out of check",
    "castling through an attacked square",
    "castling into check",
    "a pawn reaching the last rank must promote",
    "a pawn promotes only to a knight, bishop, rook or queen",
    "a pawn changes type short of the last rank",
};
static_assert(fault_reasons.size() == static_cast<size_t>(MoveFault::promotion_off_last_rank) + 1);

// A pawn's push, double step, capture or en passant and its promotion; sets
// `taken` to the square of the pawn taken en passant.
MoveFault judge_pawn_move(const Position& position, uint8_t side, uint64_t occupied,
                          const Move& move, Square& taken) {
  const Square from = move.from & 63;
  const Square to = move.to & 63;
  const bool white = side == colour_white;
  const int direction = side_direction(side);
  const int file_change = file_of(to) - file_of(from);
  const int rank_change = rank_of(to) - rank_of(from);
  if (file_change == 0) {
    const bool double_step = rank_change == 2 * direction && rank_of(from) == (white ? 1 : 6);
    if (rank_change != direction && !double_step) return MoveFault::wrong_shape;
    if ((squares_between(from, to) | square_bit(to)) & occupied) {
      return MoveFault::pawn_push_blocked;
    }
  } else {
    if ((file_change != 1 && file_change != -1) || rank_change != direction) {
      return MoveFault::wrong_shape;
    }
    if (position.board[to] == 0) {
      // En passant: the pawn taken stands beside the mover, on the target's file.
      const uint8_t enemy = other_side(side);
      const Square passed = static_cast<Square>(to - direction);
      if (position.board[passed] != (type_pawn | enemy)) return MoveFault::pawn_captures_nothing;
      const uint8_t slot = position.double_step_pawn[colour_index(enemy)] & 15;
      if (slot == 0 || pieces_of(position, enemy)[slot].square != passed) {
        return MoveFault::en_passant_too_late;
      }
      taken = passed;
    }
  }
  if (rank_of(to) == (white ? 7 : 0)) {
    if (move.piece == type_pawn) return MoveFault::promotion_missing;
    if (move.piece < type_knight || move.piece > type_queen) return MoveFault::promotion_wrong;
  } else if (move.piece != type_pawn) {
    return MoveFault::promotion_off_last_rank;
  }
  return MoveFault::none;
}

// A two-file king move: castling from the king's home square, with the right
// held, the rook at home, nothing between them, and the king neither in check
// nor crossing or reaching an attacked square.
MoveFault judge_castling(const Position& position, uint8_t side, uint64_t occupied,
                         const CastlingRights& rights, Square from, Square to, CheckKnown check,
                         const PieceSquares& squares) {
  const bool white = side == colour_white;
  if (from != (white ? 32 : 39)) return MoveFault::wrong_shape;  // e1, e8
  const bool short_side = to > from;
  const uint8_t right = short_side ? (white ? castle_white_short : castle_black_short)
                                   : (white ? castle_white_long : castle_black_long);
  const Square rook = static_cast<Square>(short_side ? from + 24 : from - 32);
  if ((rights.bits & right) == 0 || position.board[rook] != (type_rook | side)) {
    return MoveFault::castling_without_right;
  }
  if (squares_between(from, rook) & occupied) return MoveFault::castling_through_piece;
  // Each square judged as it stands (a move from and to the square itself
  // changes nothing), the enemy's pieces from the squares kept.
  const uint8_t enemy = other_side(side);
  const PieceSets sets = piece_sets_of(squares, enemy);
  const Square enemy_king = king_square(position, enemy);
  const auto attacked = [&](Square square) {
    return !unattacked_after(sets, enemy_king, square, side, occupied, square, square);
  };
  if (check == CheckKnown::in_check || (check == CheckKnown::unknown && attacked(from))) {
    return MoveFault::castling_out_of_check;
  }
  const Square crossed = static_cast<Square>((from + to) / 2);
  if (attacked(crossed)) return MoveFault::castling_through_check;
  if (attacked(to)) return MoveFault::castling_into_check;
  return MoveFault::none;
}

MoveFault judge(const Position& position, uint8_t side, uint64_t occupied,
                const CastlingRights& rights, const Move& move, CheckKnown check,
                const PieceSquares& squares) {
  const Square from = move.from & 63;
  const Square to = move.to & 63;
  const uint8_t piece = position.board[from];
  if (piece == 0 || (piece & colour_black) != side) return MoveFault::no_own_piece;
  const uint8_t type = piece & type_bits;
  // Castling first: a piece on its target square is one between king and rook.
  if (type == type_king && move.piece == type_king && (to == from + 16 || to + 16 == from)) {
    return judge_castling(position, side, occupied, rights, from, to, check, squares);
  }
  const uint8_t target = position.board[to];
  if (target != 0 && (target & colour_black) == side) return MoveFault::onto_own_piece;
  if ((target & type_bits) == type_king) return MoveFault::captures_king;

  const Square king = king_square(position, side);
  Square taken = to;
  if (type == type_pawn) {
    const MoveFault fault = judge_pawn_move(position, side, occupied, move, taken);
    if (fault != MoveFault::none) return fault;
  } else if (move.piece != type) {
    return MoveFault::wrong_piece;
  } else if (type == type_king) {
    if ((king_attacks(from) & square_bit(to)) == 0) return MoveFault::wrong_shape;
    return king_attacked_after(position, side, to, from, to, to, occupied)
               ? MoveFault::own_king_in_check
               : MoveFault::none;
  } else {
    if ((checks_of(type, from) & square_bit(to)) == 0) return MoveFault::wrong_shape;
    if (squares_between(from, to) & occupied) return MoveFault::path_blocked;
  }
  if (check != CheckKnown::not_in_check) {
    return king_attacked_after(position, side, king, from, to, taken, occupied)
               ? MoveFault::own_king_in_check
               : MoveFault::none;
  }
  // Out of check, the only attacks the move can let through are along the
  // king's lines through the squares it empties.
  const uint64_t after = (occupied & ~square_bit(from) & ~square_bit(taken)) | square_bit(to);
  const uint8_t enemy = other_side(side);
  if (attacker_through(position, king, from, enemy, after, to) != 0 ||
      (taken != to && attacker_through(position, king, taken, enemy, after, to) != 0)) {
    return MoveFault::own_king_in_check;
  }
  return MoveFault::none;
}

// Whether no enemy piece attacks `square` once a piece of the side has made
// an ordinary move or capture from `from` to `to`.
inline bool unattacked_once_moved(const Position& position, uint8_t side, uint64_t occupied,
                                  Square square, unsigned from, unsigned to,
                                  const PieceSquares& squares) {
  const uint8_t enemy = other_side(side);
  return unattacked_after(piece_sets_of(squares, enemy), king_square(position, enemy), square,
                          side, occupied, from, to);
}

// Whether the side's king, in check now, is unattacked once such a move is made.
inline bool check_ended_by(const Position& position, uint8_t side, uint64_t occupied,
                           unsigned from, unsigned to, const PieceSquares& squares) {
  return unattacked_once_moved(position, side, occupied, king_square(position, side), from, to,
                               squares);
}

// Whether the side's king may step from `from` to `to`: no enemy piece
// attacks that square once the king has left its own.
inline bool king_step_safe(const Position& position, uint8_t side, uint64_t occupied,
                           unsigned from, unsigned to, const PieceSquares& squares) {
  return unattacked_once_moved(position, side, occupied, static_cast<Square>(to), from, to,
                               squares);
}

// The common legal move, told in a few lookups: a plain move or capture of
// a piece or pawn (no castling, no en passant) that leaves its king
// unattacked, or a king's step to a square no enemy piece attacks. Out of
// check only the king's line through the from-square can open, and most
// from-squares share no free line with the king. False means "look closer",
// not "illegal": judge then finds the fault, or the rarer legal move.
inline bool is_plainly_legal(const Position& position, uint8_t side, uint64_t occupied,
                             const Move& move, bool in_check, const PieceSquares& squares) {
  const unsigned from = move.from & 63;
  const unsigned to = move.to & 63;
  const unsigned type = position.board[from] ^ side;  // 1..6 for a piece of the side
  const unsigned target = position.board[to];
  if (!is_fair_target(target, side)) return false;
  const uint64_t to_bit = uint64_t{1} << to;
  if (type - type_knight < 4) {  // knight, bishop, rook, queen
    if (move.piece != type || (checks_of(type, from) & to_bit) == 0 ||
        (squares_between(from, to) & occupied) != 0) {
      return false;
    }
  } else if (type == type_pawn) {
    if (!is_plain_pawn_step(position, side, from, to, target, move.piece)) return false;
  } else if (type == type_king) {
    return move.piece == type && (king_attacks(from) & to_bit) != 0 &&
           king_step_safe(position, side, occupied, from, to, squares);
  } else {
    return false;
  }
  if (in_check) [[unlikely]]
    return check_ended_by(position, side, occupied, from, to, squares);
  const uint64_t after = (occupied & ~(uint64_t{1} << from)) | to_bit;
  return attacker_through(position, king_square(position, side), static_cast<Square>(from),
                          other_side(side), after, static_cast<Square>(to)) == 0;
}

MoveFault judge_known(const Position& position, uint8_t side, uint64_t occupied,
                      const CastlingRights& rights, const Move& move, CheckKnown check,
                      const PieceSquares& squares) {
  if (is_plainly_legal(position, side, occupied, move, check == CheckKnown::in_check, squares)) {
    return MoveFault::none;
  }
  return judge(position, side, occupied, rights, move, check, squares);
}

}  // namespace

std::string_view fault_reason(MoveFault fault) {
  const auto index = static_cast<size_t>(fault);
  return index < fault_reasons.size() ? fault_reasons[index] : "it breaks the rules of chess";
}

namespace {

// Without squares kept by the caller: they are found from the board only
// when the judgement reads them, for a king's move or a move in check (a
// caller such as a move generator asks about many moves of one position).
MoveFault judge_known_from_board(const Position& position, uint8_t side, uint64_t occupied,
                                 const CastlingRights& rights, const Move& move,
                                 CheckKnown check) {
  static constexpr PieceSquares unread{};
  const bool read = check != CheckKnown::not_in_check ||
                    (position.board[move.from & 63] & type_bits) == type_king;
  return judge_known(position, side, occupied, rights, move, check,
                     read ? piece_squares_of(position, occupied) : unread);
}

}  // namespace

MoveFault judge_move(const Position& position, uint8_t side, uint64_t occupied,
                     const CastlingRights& rights, const Move& move) {
  side = side == colour_white ? colour_white : colour_black;
  // A king's step is judged on its target alone; any other move needs to
  // know whether the king is in check now.
  if ((position.board[move.from & 63] & type_bits) == type_king) {
    return judge_known_from_board(position, side, occupied, rights, move, CheckKnown::unknown);
  }
  const bool in_check =
      is_attacked(position, king_square(position, side), other_side(side), occupied, 0);
  return judge_known_from_board(position, side, occupied, rights, move,
                                in_check ? CheckKnown::in_check : CheckKnown::not_in_check);
}

MoveFault judge_move(const Position& position, uint8_t side, uint64_t occupied,
                     const CastlingRights& rights, const Move& move, CheckState now) {
  side = side == colour_white ? colour_white : colour_black;
  return judge_known_from_board(
      position, side, occupied, rights, move,
      now == CheckState::none ? CheckKnown::not_in_check : CheckKnown::in_check);
}

MoveFault judge_move(const Position& position, uint8_t side, uint64_t occupied,
                     const CastlingRights& rights, const Move& move, CheckState now,
                     const PieceSquares& squares) {
  side = side == colour_white ? colour_white : colour_black;
  PAWNSHIFT_ASSERT(squares == piece_squares_of(position, occupancy_of(position)));
  return judge_known(position, side, occupied, rights, move,
                     now == CheckState::none ? CheckKnown::not_in_check : CheckKnown::in_check,
                     squares);
}

bool is_legal_once_played_plainly(const Position& position, uint8_t side, const Move& move) {
  side = side == colour_white ? colour_white : colour_black;
  const unsigned from = move.from & 63;
  const unsigned to = move.to & 63;
  const unsigned type = position.board[from] ^ side;  // 1..6 for a piece of the side
  const unsigned target = position.board[to];
  if (!is_fair_target(target, side)) return false;
  if (type - type_knight < 4) return true;  // knight, bishop, rook, queen
  return type == type_pawn && is_plain_pawn_step(position, side, from, to, target, move.piece);
}
