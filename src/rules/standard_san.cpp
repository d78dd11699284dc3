// The standard SAN of a legal move, judged on the position before it: the
// disambiguation looks only at the pieces of the mover's type that could
// legally go to the same square, so a pinned piece is no rival.
#include <array>
#include <cstring>

#include "replay/line_tables.h"
#include "replay/square_names.h"
#include "rules/attacks.h"
#include "rules/chess_rules.h"

namespace {

// By piece type; a legal move never needs the '?'.
constexpr char piece_letters[8] = {'?', '?', 'N', 'B', 'R', 'Q', 'K', '?'};

constexpr uint64_t a_file = 0xFF;                    // one byte per file
constexpr uint64_t first_rank = 0x0101010101010101;  // one bit of each byte

char* write_square(Square square, char* at) {
  std::memcpy(at, square_names[square & 63].text, 2);
  return at + 2;
}

// The from-file, from-rank or both, as the rivals call for: the candidates
// (other pieces of the mover's kind that reach `to` on an empty board) that
// have a free path and are not pinned. Kept apart from the common case, in
// which there is no candidate at all.
[[gnu::noinline]] char* write_disambiguation(const Position& position, uint8_t side,
                                             uint64_t occupied, Square from, Square to,
                                             uint64_t candidates, char* out) {
  uint64_t rivals = 0;
  const Square king = king_square(position, side);
  for (; candidates != 0; candidates &= candidates - 1) {
    const Square rival = lowest_square(candidates);
    if (squares_between(rival, to) & occupied) continue;
    // The move to `to` leaves no attack on the king, and the rival's differs
    // from it only by the square it leaves: the one line to look at is the
    // king's line through that square.
    const uint64_t after = (occupied & ~square_bit(rival)) | square_bit(to);
    if (attacker_through(position, king, rival, other_side(side), after, to) != 0) continue;
    rivals |= square_bit(rival);
  }
  if (rivals == 0) return out;
  if ((rivals & a_file << (file_of(from) * 8)) == 0) {
    *out++ = static_cast<char>('a' + file_of(from));
  } else if ((rivals & first_rank << rank_of(from)) == 0) {
    *out++ = static_cast<char>('1' + rank_of(from));
  } else {
    out = write_square(from, out);
  }
  return out;
}

}  // namespace

char* write_standard_san(const Position& position, uint8_t side, uint64_t occupied,
                         const Move& move, char* out) {
  const Square from = move.from & 63;
  const Square to = move.to & 63;
  const uint8_t piece = position.board[from];
  const uint8_t type = piece & type_bits;
  if (type == type_pawn) {
    if (file_of(to) != file_of(from)) {
      *out++ = static_cast<char>('a' + file_of(from));
      *out++ = 'x';
    }
    out = write_square(to, out);
    if (on_edge_rank(to)) {
      *out++ = '=';
      *out++ = piece_letters[move.piece & type_bits];
    }
    return out;
  }
  if (type == type_king && (to == from + 16 || to + 16 == from)) {
    const std::string_view castling = to > from ? "O-O" : "O-O-O";
    for (const char c : castling) *out++ = c;
    return out;
  }
  *out++ = piece_letters[type];
  if (type != type_king) {
    const uint64_t candidates =
        squares_holding(position, piece) & checks_of(type, to) & ~square_bit(from);
    if (candidates != 0) {
      out = write_disambiguation(position, side == colour_white ? colour_white : colour_black,
                                 occupied, from, to, candidates, out);
    }
  }
  if (position.board[to] != 0) *out++ = 'x';
  return write_square(to, out);
}
