// The standard SAN of a legal move, judged on the position before it: the
// disambiguation looks only at the pieces of the mover's type that could
// legally go to the same square, so a pinned piece is no rival.
#include "replay/line_tables.h"
#include "rules/attacks.h"
#include "rules/chess_rules.h"

namespace {

// By piece type; a legal move never needs the '?'.
constexpr char piece_letters[8] = {'?', '?', 'N', 'B', 'R', 'Q', 'K', '?'};

constexpr uint64_t a_file = 0xFF;                    // one byte per file
constexpr uint64_t first_rank = 0x0101010101010101;  // one bit of each byte

char* write_square(Square square, char* at) {
  *at++ = static_cast<char>('a' + file_of(square));
  *at++ = static_cast<char>('1' + rank_of(square));
  return at;
}

// Whether the side's piece on `rival`, going to `to`, would uncover its king
// on `king`. Only called for a rival of a legal move to the same square:
// that move leaves no attack on the king, and the rival's differs from it
// only by the square it leaves, so the one line to look at is the king's
// line through that square.
bool is_pinned(const Position& position, uint8_t side, Square king, Square rival, Square to,
               uint64_t occupied) {
  if (!share_line(king, rival)) return false;
  const uint64_t after = (occupied & ~square_bit(rival)) | square_bit(to);
  if (squares_between(king, rival) & after) return false;
  const uint64_t beyond = squares_past(king, rival) & after;
  if (beyond == 0) return false;
  const Square first = rival > king ? lowest_square(beyond) : highest_square(beyond);
  if (first == to) return false;  // the rival itself, still on the line
  const bool straight = file_of(king) == file_of(rival) || rank_of(king) == rank_of(rival);
  const uint8_t enemy = other_side(side);
  const uint32_t attackers = straight ? straight_attackers_of(enemy) : diagonal_attackers_of(enemy);
  return (attackers >> position.board[first]) & 1;
}

// The other pieces of the mover's kind that could legally go to `to`.
uint64_t legal_rivals(const Position& position, uint8_t side, uint64_t occupied, uint8_t type,
                      Square from, Square to) {
  uint64_t candidates = squares_holding(position, static_cast<uint8_t>(type | side)) &
                        checks_of(type, to) & ~square_bit(from);
  uint64_t rivals = 0;
  const Square king = king_square(position, side);
  for (; candidates != 0; candidates &= candidates - 1) {
    const Square rival = lowest_square(candidates);
    if (squares_between(rival, to) & occupied) continue;
    if (is_pinned(position, side, king, rival, to, occupied)) continue;
    rivals |= square_bit(rival);
  }
  return rivals;
}

}  // namespace

char* write_standard_san(const Position& position, uint8_t side, uint64_t occupied,
                         const Move& move, char* out) {
  side = side == colour_white ? colour_white : colour_black;
  const Square from = move.from & 63;
  const Square to = move.to & 63;
  const uint8_t type = position.board[from] & type_bits;
  if (type == type_king && (to == from + 16 || to + 16 == from)) {
    const std::string_view castling = to > from ? "O-O" : "O-O-O";
    for (const char c : castling) *out++ = c;
    return out;
  }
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
  *out++ = piece_letters[type];
  if (type != type_king) {
    // Most moves have no candidate rival at all, and then no further work.
    const uint64_t rivals = legal_rivals(position, side, occupied, type, from, to);
    if (rivals != 0) {
      if ((rivals & a_file << (file_of(from) * 8)) == 0) {
        *out++ = static_cast<char>('a' + file_of(from));
      } else if ((rivals & first_rank << rank_of(from)) == 0) {
        *out++ = static_cast<char>('1' + rank_of(from));
      } else {
        out = write_square(from, out);
      }
    }
  }
  if (position.board[to] != 0) *out++ = 'x';
  return write_square(to, out);
}
