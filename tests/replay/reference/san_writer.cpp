// SAN text: castling, piece letters, disambiguation, the capture mark,
// promotion letters and the check mark, written into a caller-owned buffer.
#include "replay/reference/san_writer.h"

#include <cstdlib>

#include "replay/reference/move_legality.h"

// The straightforward replay the optimised one must always agree with.
namespace reference {

namespace {

// By piece type; damaged scores can carry types without a letter, written "?".
constexpr char piece_letters[8] = {'?', '?', 'N', 'B', 'R', 'Q', 'K', '?'};
constexpr char promotion_letters[8] = {'?', '?', 'N', 'B', 'R', 'Q', '?', '?'};

constexpr uint8_t rival_on_rank = 1;
constexpr uint8_t rival_on_file = 2;
constexpr uint8_t rival_elsewhere = 4;

char piece_letter(uint8_t piece) { return piece < 8 ? piece_letters[piece] : '?'; }
char promotion_letter(uint8_t piece) { return piece < 8 ? promotion_letters[piece] : '?'; }
char file_letter(Square square) { return static_cast<char>('a' + file_of(square & 63)); }
char rank_digit(Square square) { return static_cast<char>('1' + rank_of(square & 63)); }
bool on_last_rank(Square square) { return rank_of(square) == 0 || rank_of(square) == 7; }

// Appends to the SAN buffer, always leaving room for the terminating zero.
struct SanBuilder {
  SanText& out;
  void put(char c) {
    if (out.length + 1u < sizeof out.text) out.text[out.length++] = c;
  }
  void put(const char* text) {
    while (*text != '\0') put(*text++);
  }
  void put_square(Square square) {
    put(file_letter(square));
    put(rank_digit(square));
  }
};

void write_pawn_move(const Move& move, SanBuilder& san) {
  san.put(file_letter(move.from));
  // The change of file alone makes a capture, so en passant onto an empty square gets "x".
  if (file_of(move.to) != file_of(move.from)) {
    san.put('x');
    san.put(file_letter(move.to));
  }
  san.put(rank_digit(move.to));
  if (on_last_rank(move.to)) san.put(promotion_letter(move.piece));
}

void write_piece_move(const Position& position, const Move& move, SanBuilder& san) {
  san.put(piece_letter(move.piece));
  const uint8_t mask = disambiguation_mask(position, move);
  if (mask != 0) {
    const bool file_and_rank = (mask & rival_on_file) && (mask & rival_on_rank);
    if (!(mask & rival_on_file) || file_and_rank) san.put(file_letter(move.from));
    if (mask & rival_on_file) san.put(rank_digit(move.from));
  }
  if (piece_on(position, move.to) != 0) san.put('x');
  san.put_square(move.to);
}

// Check by a pawn: the opponent's king on one of the two squares diagonally in
// front of the target, compared as square numbers.
bool pawn_attacks_king(const Move& move, int direction, int king) {
  return king == move.to + 9 * direction || king == move.to - 7 * direction;
}

}  // namespace

uint8_t disambiguation_mask(const Position& position, const Move& move) {
  if ((move.piece & type_bits) == type_king || move.piece == type_pawn) return 0;
  const PieceEntry* pieces = pieces_of(position, position.side_to_move);
  const uint8_t colour = position.side_to_move == colour_white ? colour_white : colour_black;
  const uint8_t board_piece = static_cast<uint8_t>(move.piece + colour);
  uint8_t mask = 0;
  for (int slot = 1; slot < 16; ++slot) {
    const PieceEntry& entry = pieces[slot];
    // The board decides, not the captured mark: a promoted piece can be findable only
    // through an entry that a hand-over left marked as captured.
    if ((entry.code & type_bits) != move.piece || entry.square == move.from) continue;
    if (piece_on(position, entry.square) != board_piece) continue;
    if (!is_move_legal(position, Move{move.piece, entry.square, move.to})) continue;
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

const char* check_suffix(const Position& position, const Move& move) {
  static constexpr const char* check = "+";
  static constexpr const char* no_check = "";
  const uint8_t opponent = other_side(position.side_to_move);
  const int king = king_square(position, opponent);
  const int direction = side_direction(position.side_to_move);
  const int fd = file_of(move.to) - file_of(king);
  const int rd = rank_of(move.to) - rank_of(king);

  // Discovered check: the moving piece leaves a line between a slider and the king.
  if (is_king_shield(position, move.from, opponent) && !are_aligned(move.from, move.to, king)) {
    return check;
  }
  if ((piece_on(position, move.from) & type_bits) == type_pawn) {
    if (!on_last_rank(move.to)) return pawn_attacks_king(move, direction, king) ? check : no_check;
    // A new rook or queen on the king's file: the pawn's own square does not block.
    if ((move.piece == type_rook || move.piece == type_queen) && fd == 0 &&
        !is_path_blocked(position, move.from, static_cast<Square>(king))) {
      return check;
    }
  }
  if (move.piece == type_knight) {
    return std::abs(fd) + std::abs(rd) == 3 && fd * rd != 0 ? check : no_check;
  }
  // The from-square still counts as occupied here, so a slider that moves straight
  // away from the king gets no mark.
  if (is_path_blocked(position, move.to, static_cast<Square>(king))) return no_check;
  const bool gives_check = move.piece == type_queen || (move.piece == type_rook && fd * rd == 0) ||
                           (move.piece == type_bishop && (fd + rd) * (fd - rd) == 0);
  return gives_check ? check : no_check;
}

std::string_view format_san(const Position& position, const Move& move, SanText& out) {
  out.length = 0;
  SanBuilder san{out};
  if (is_castle_short(move)) {
    san.put("O-O");
  } else if (is_castle_long(move)) {
    san.put("O-O-O");
  } else if ((piece_on(position, move.from) & type_bits) == type_pawn) {
    write_pawn_move(move, san);
  } else {
    write_piece_move(position, move, san);
  }
  san.put(check_suffix(position, move));
  out.text[out.length] = '\0';
  return std::string_view(out.text, out.length);
}

}  // namespace reference
