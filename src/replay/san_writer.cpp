// SAN text: castling, piece letters, disambiguation, the capture mark,
// promotion letters and the check mark, written into a caller-owned buffer.
#include "replay/san_writer.h"

#include "replay/line_tables.h"
#include "replay/move_legality.h"
#include "replay/slot_search.h"

namespace {

// By piece type; damaged scores can carry types without a letter, written "?".
constexpr char piece_letters[8] = {'?', '?', 'N', 'B', 'R', 'Q', 'K', '?'};
constexpr char promotion_letters[8] = {'?', '?', 'N', 'B', 'R', 'Q', '?', '?'};

constexpr uint8_t rival_on_rank = 1;
constexpr uint8_t rival_on_file = 2;
constexpr uint8_t rival_elsewhere = 4;

constexpr const char* check = "+";
constexpr const char* no_check = "";

char file_letter(Square square) { return static_cast<char>('a' + file_of(square & 63)); }
char rank_digit(Square square) { return static_cast<char>('1' + rank_of(square & 63)); }

// The longest SAN is 7 characters (Qa1xb2+), so the 16-byte buffer never fills.
char* write_pawn_move(const Move& move, char* at) {
  *at++ = file_letter(move.from);
  // The change of file alone makes a capture, so en passant onto an empty square gets "x".
  if (file_of(move.to) != file_of(move.from)) {
    *at++ = 'x';
    *at++ = file_letter(move.to);
  }
  *at++ = rank_digit(move.to);
  if (on_edge_rank(move.to)) *at++ = promotion_letters[move.piece & 7];
  return at;
}

// Slots 1..15 of the mover's type standing elsewhere (the king's slot 0 is
// skipped) that could reach `to` on an empty board.
uint32_t rival_slots(const PieceEntry* pieces, uint8_t type, Square from, Square to) {
  const auto could_reach = [&](uint32_t slots) {
    uint32_t reaching = 0;
    for (; slots != 0; slots &= slots - 1) {
      const Square square = pieces[__builtin_ctz(slots)].square;
      if (is_bit_set(reach_of(type, square), to)) reaching |= slots & (0u - slots);
    }
    return reaching;
  };
  if (!pawn_slots_hold_pawns(pieces)) {
    return could_reach(slots_of_type_elsewhere(pieces, type, from) & ~1u);
  }
  // No promoted piece: only the fixed slots of the type can hold one, and
  // they are judged without a loop.
  const FixedSlots fixed = fixed_slots_of(type);
  const auto rival = [&](int slot) {
    const Square square = pieces[slot].square;
    return uint32_t{square != from && is_bit_set(reach_of(type, square), to)} << slot;
  };
  uint32_t slots = 0;
  if (fixed.count > 0) slots |= rival(fixed.first);
  if (fixed.count > 1) slots |= rival(fixed.first + 1);
  return slots & ~1u;
}

}  // namespace

namespace {

// The bits of the candidates that are rivals indeed: the side's piece of the
// Move's type on the board, with a legal move to the target.
[[gnu::noinline]] uint8_t mask_of_rivals(const Position& position, uint8_t side, uint64_t occupied,
                                         const Move& move, uint32_t candidates) {
  const PieceEntry* pieces = pieces_of(position, side);
  const uint8_t colour = side == colour_white ? colour_white : colour_black;
  const uint8_t board_piece = static_cast<uint8_t>(move.piece + colour);
  uint8_t mask = 0;
  while (candidates != 0) {
    const PieceEntry& entry = pieces[__builtin_ctz(candidates)];
    candidates &= candidates - 1;
    // The board decides, not the captured mark: a promoted piece can be findable only
    // through an entry that a hand-over left marked as captured.
    if (piece_on(position, entry.square) != board_piece) continue;
    if (!is_move_legal(position, side, occupied, Move{move.piece, entry.square, move.to})) {
      continue;
    }
    if (file_of(entry.square) == file_of(move.from)) {
      mask |= rival_on_file;
    } else if (rank_of(entry.square) == rank_of(move.from)) {
      mask |= rival_on_rank;
    } else {
      mask |= rival_elsewhere;
    }
  }
  return mask;
}

}  // namespace

uint8_t rivals_mask(const Position& position, uint8_t side, uint64_t occupied, const Move& move) {
  if ((move.piece & type_bits) == type_king || move.piece == type_pawn) return 0;
  const PieceEntry* pieces = pieces_of(position, side);
  const uint32_t candidates = rival_slots(pieces, move.piece, move.from, move.to);
  if (candidates == 0) return 0;
  return mask_of_rivals(position, side, occupied, move, candidates);
}

uint8_t rivals_mask_of_slot(const Position& position, uint8_t side, uint64_t occupied,
                            const Move& move, int slot, bool pawns_only) {
  const PieceEntry* pieces = pieces_of(position, side);
  if (!pawns_only) return rivals_mask(position, side, occupied, move);
  // The fixed slots of the type are the mover and its partner of a pair,
  // if it has one; the mover stands on the from-square.
  if (slot < 2) return 0;
  const Square square = pieces[slot ^ 1].square;
  if (square == move.from || !is_bit_set(reach_of(move.piece, square), move.to)) return 0;
  return mask_of_rivals(position, side, occupied, move, 1u << (slot ^ 1));
}

char* write_disambiguation(uint8_t mask, Square from, char* at) {
  if (mask != 0) {
    const bool file_and_rank = (mask & rival_on_file) && (mask & rival_on_rank);
    if (!(mask & rival_on_file) || file_and_rank) *at++ = file_letter(from);
    if (mask & rival_on_file) *at++ = rank_digit(from);
  }
  return at;
}

namespace {

char* write_piece_move(const Position& position, uint8_t side, uint64_t occupied, const Move& move,
                       char* at) {
  *at++ = piece_letters[move.piece & 7];
  at = write_disambiguation(rivals_mask(position, side, occupied, move), move.from, at);
  if (piece_at(position, move.to) != 0) *at++ = 'x';
  *at++ = file_letter(move.to);
  *at++ = rank_digit(move.to);
  return at;
}

// Check by a pawn: the opponent's king on one of the two squares diagonally in
// front of the target, compared as square numbers.
bool pawn_attacks_king(const Move& move, int direction, int king) {
  return king == move.to + 9 * direction || king == move.to - 7 * direction;
}

}  // namespace

bool gives_check(const Position& position, uint8_t side, uint64_t occupied, const Move& move,
                 bool pawn_move) {
  const uint8_t opponent = other_side(side);
  const int king = king_square(position, opponent);
  const int direction = side_direction(side);
  const int fd = file_of(move.to) - file_of(king);

  // Discovered check: the moving piece leaves a line between a slider and the king.
  if (is_pinned_or_shielding(position, occupied, move.from, opponent) &&
      !are_aligned(move.from, move.to, static_cast<Square>(king))) {
    return true;
  }
  if (pawn_move) {
    if (!on_edge_rank(move.to)) return pawn_attacks_king(move, direction, king);
    // A new rook or queen on the king's file: the pawn's own square does not block.
    if ((move.piece == type_rook || move.piece == type_queen) && fd == 0 &&
        !is_path_blocked(occupied, move.from, static_cast<Square>(king))) {
      return true;
    }
  }
  // The from-square still counts as occupied here, so a slider that moves straight
  // away from the king gets no mark. (A knight's leap has no squares between.)
  return is_bit_set(checks_of(move.piece, move.to), king) &&
         (squares_between(move.to, king) & occupied) == 0;
}

uint8_t disambiguation_mask(const Position& position, const Move& move) {
  return rivals_mask(position, position.side_to_move, occupancy_of(position), move);
}

const char* check_suffix(const Position& position, const Move& move) {
  const bool pawn_move = (piece_at(position, move.from) & type_bits) == type_pawn;
  return gives_check(position, position.side_to_move, occupancy_of(position), move, pawn_move)
             ? check
             : no_check;
}

std::string_view format_san(const Position& position, const Move& move, SanText& out) {
  char* end = write_san(position, occupancy_of(position), move, out.text);
  out.length = static_cast<uint8_t>(end - out.text);
  return std::string_view(out.text, out.length);
}

char* write_san(const Position& position, uint64_t occupied, const Move& move, char* out) {
  return write_san(position, position.side_to_move, occupied, move, out);
}

char* write_san(const Position& position, uint8_t side, uint64_t occupied, const Move& move,
                char* out) {
  char* at = out;
  const bool king_move = (move.piece & type_bits) == type_king;
  const bool pawn_move = (piece_at(position, move.from) & type_bits) == type_pawn;
  if (king_move && is_castle_short(move)) {
    *at++ = 'O', *at++ = '-', *at++ = 'O';
  } else if (king_move && is_castle_long(move)) {
    *at++ = 'O', *at++ = '-', *at++ = 'O', *at++ = '-', *at++ = 'O';
  } else if (pawn_move) {
    at = write_pawn_move(move, at);
  } else {
    at = write_piece_move(position, side, occupied, move, at);
  }
  if (gives_check(position, side, occupied, move, pawn_move)) *at++ = '+';
  *at = '\0';
  return at;
}
