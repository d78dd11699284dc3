// Attack tests of the full chess rules, from an occupancy bitboard and
// constant per-square tables built at compile time: the rays of the eight
// directions, with the first blocker found by one bit scan, and the squares a
// knight, a king or a pawn attacks. "Which pieces of a side attack this
// square" is then a few lookups and no walk over the board.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "replay/line_tables.h"
#include "replay/piece_squares.h"
#include "replay/position.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace attack_tables_detail {

// The eight directions as file and rank steps. The first four raise the
// square number (+1, +8, +9, +7), so their first blocker is the lowest set
// bit of the ray; the last four lower it, and theirs is the highest.
struct Direction {
  int file;
  int rank;
  bool straight;
};
inline constexpr Direction directions[8] = {
    {0, 1, true},  {1, 0, true},  {1, 1, false},  {1, -1, false},
    {0, -1, true}, {-1, 0, true}, {-1, -1, false}, {-1, 1, false},
};

constexpr bool inside(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

struct AttackTables {
  // [direction][square]: the squares from the square to the edge, itself excluded.
  std::array<std::array<uint64_t, 64>, 8> ray{};
  std::array<uint64_t, 64> knight{};
  std::array<uint64_t, 64> king{};  // one step, no castling
  // [0 White, 1 Black][square]: the two squares diagonally ahead of a pawn there.
  std::array<std::array<uint64_t, 64>, 2> pawn{};
  // [board byte][square]: the squares the piece there attacks on an empty board.
  std::array<std::array<uint64_t, 64>, 16> piece{};
};

constexpr AttackTables make_attack_tables() {
  AttackTables t{};
  constexpr int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                      {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (int square = 0; square < 64; ++square) {
    const int file = square / 8;
    const int rank = square % 8;
    for (int d = 0; d < 8; ++d) {
      for (int f = file + directions[d].file, r = rank + directions[d].rank; inside(f, r);
           f += directions[d].file, r += directions[d].rank) {
        t.ray[d][square] |= uint64_t{1} << (f * 8 + r);
      }
      if (inside(file + directions[d].file, rank + directions[d].rank)) {
        t.king[square] |= uint64_t{1}
                          << ((file + directions[d].file) * 8 + rank + directions[d].rank);
      }
    }
    for (const auto& step : knight_steps) {
      if (inside(file + step[0], rank + step[1])) {
        t.knight[square] |= uint64_t{1} << ((file + step[0]) * 8 + rank + step[1]);
      }
    }
    for (int colour = 0; colour < 2; ++colour) {
      const int ahead = rank + (colour == 0 ? 1 : -1);
      for (int side_step : {-1, 1}) {
        if (inside(file + side_step, ahead)) {
          t.pawn[colour][square] |= uint64_t{1} << ((file + side_step) * 8 + ahead);
        }
      }
    }
  }
  for (int square = 0; square < 64; ++square) {
    uint64_t straight = 0;
    uint64_t diagonal = 0;
    for (int d = 0; d < 8; ++d) (directions[d].straight ? straight : diagonal) |= t.ray[d][square];
    for (const int colour : {0, 8}) {
      t.piece[colour | type_pawn][square] = t.pawn[colour / 8][square];
      t.piece[colour | type_knight][square] = t.knight[square];
      t.piece[colour | type_bishop][square] = diagonal;
      t.piece[colour | type_rook][square] = straight;
      t.piece[colour | type_queen][square] = straight | diagonal;
      t.piece[colour | type_king][square] = t.king[square];
    }
  }
  return t;
}

inline constexpr AttackTables tables = make_attack_tables();

}  // namespace attack_tables_detail

inline uint64_t square_bit(unsigned square) { return uint64_t{1} << (square & 63); }
inline Square lowest_square(uint64_t squares) {
  return static_cast<Square>(std::countr_zero(squares));
}
inline Square highest_square(uint64_t squares) {
  return static_cast<Square>(63 - std::countl_zero(squares));
}

// 0 for White, 1 for Black: the index of `double_step_pawn` and of the pawn table.
inline int colour_index(uint8_t side) { return side == colour_white ? 0 : 1; }

inline uint64_t knight_attacks(Square square) {
  return attack_tables_detail::tables.knight[square & 63];
}
inline uint64_t king_attacks(Square square) {
  return attack_tables_detail::tables.king[square & 63];
}
// The squares a pawn of `side` on `square` attacks.
inline uint64_t pawn_attacks(uint8_t side, Square square) {
  return attack_tables_detail::tables.pawn[colour_index(side)][square & 63];
}

// The squares the piece `piece` (a board byte) on `square` attacks on an empty board.
inline uint64_t piece_attacks(uint8_t piece, Square square) {
  return attack_tables_detail::tables.piece[piece & 15][square & 63];
}

// Board bytes as bits of a 16-bit set: the side's pieces that attack along
// files and ranks, and those that attack along diagonals.
inline uint32_t straight_attackers_of(uint8_t side) {
  return 1u << (type_rook | side) | 1u << (type_queen | side);
}
inline uint32_t diagonal_attackers_of(uint8_t side) {
  return 1u << (type_bishop | side) | 1u << (type_queen | side);
}

// The squares of `candidates` that hold `piece` on the board.
inline uint64_t holding(const Position& position, uint64_t candidates, uint8_t piece) {
  uint64_t found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const Square square = lowest_square(candidates);
    found |= uint64_t{position.board[square] == piece} << square;
  }
  return found;
}

// Whether the piece on the first occupied square from `square` in direction
// `d` is one of `codes` and not on an `ignored` square.
template <int d>
inline bool ray_attacks(const Position& position, Square square, uint64_t occupied,
                        uint64_t ignored, uint32_t codes) {
  const uint64_t blockers = attack_tables_detail::tables.ray[d][square] & occupied;
  if (blockers == 0) return false;
  const Square first = d < 4 ? lowest_square(blockers) : highest_square(blockers);
  return ((codes >> position.board[first]) & 1) != 0 && ((ignored >> first) & 1) == 0;
}

// Whether `by` attacks `square` through `occupied`, a piece on an `ignored`
// square never counting as an attacker (the target of a move before it is
// played, whose board byte is still the captured piece's). Looks at the
// cheap leapers first and stops at the first attacker found.
inline bool is_attacked(const Position& position, Square square, uint8_t by, uint64_t occupied,
                        uint64_t ignored) {
  square &= 63;
  const uint64_t candidates = occupied & ~ignored;
  const auto any_of = [&](uint64_t squares, uint8_t piece) {
    for (squares &= candidates; squares != 0; squares &= squares - 1) {
      if (position.board[lowest_square(squares)] == piece) return true;
    }
    return false;
  };
  if (any_of(pawn_attacks(other_side(by), square), static_cast<uint8_t>(type_pawn | by)) ||
      any_of(knight_attacks(square), static_cast<uint8_t>(type_knight | by)) ||
      (king_attacks(square) & square_bit(king_square(position, by)) & ~ignored) != 0) {
    return true;
  }
  const uint32_t straight = straight_attackers_of(by);
  const uint32_t diagonal = diagonal_attackers_of(by);
  return ray_attacks<0>(position, square, occupied, ignored, straight) ||
         ray_attacks<1>(position, square, occupied, ignored, straight) ||
         ray_attacks<4>(position, square, occupied, ignored, straight) ||
         ray_attacks<5>(position, square, occupied, ignored, straight) ||
         ray_attacks<2>(position, square, occupied, ignored, diagonal) ||
         ray_attacks<3>(position, square, occupied, ignored, diagonal) ||
         ray_attacks<6>(position, square, occupied, ignored, diagonal) ||
         ray_attacks<7>(position, square, occupied, ignored, diagonal);
}

// Whether `side`'s king, on `king`, is attacked once a piece of the side has
// gone from `from` to `to` and the enemy piece on `taken` (the target, or the
// pawn taken en passant) has left the board.
inline bool king_attacked_after(const Position& position, uint8_t side, Square king, Square from,
                                Square to, Square taken, uint64_t occupied) {
  const uint64_t after = (occupied & ~square_bit(from) & ~square_bit(taken)) | square_bit(to);
  return is_attacked(position, king, other_side(side), after, square_bit(to) | square_bit(taken));
}

// The queen, rook or bishop of `by` that attacks the king on `king` past
// `square`, as attacker_through below finds it once the king's line up to
// `square` is known to be free.
[[gnu::noinline]] inline uint64_t attacker_past(const Position& position, Square king,
                                                Square square, uint8_t by, uint64_t occupied,
                                                Square moved_to) {
  const uint64_t beyond = squares_past(king, square) & occupied;
  if (beyond == 0) return 0;
  const Square first = square > king ? lowest_square(beyond) : highest_square(beyond);
  if (first == moved_to) return 0;
  const bool straight = file_of(king) == file_of(square) || rank_of(king) == rank_of(square);
  const uint32_t codes = straight ? straight_attackers_of(by) : diagonal_attackers_of(by);
  return uint64_t{(codes >> position.board[first]) & 1} << first;
}

// The queen, rook or bishop of `by` (as its square's bit; 0 when there is
// none) that attacks the king on `king` through `square`, a square the move
// empties: the king's line through it is free up to it, and the first piece
// beyond (in `occupied`, the occupancy after the move) attacks along that
// line. The board shows that piece as it stands after the move, except on
// `moved_to`, which holds the mover's piece: that square never counts here.
// The two lookups that rule out nearly every case come first, inline.
inline uint64_t attacker_through(const Position& position, Square king, Square square,
                                 uint8_t by, uint64_t occupied, Square moved_to) {
  if (!share_line(king, square) || (squares_between(king, square) & occupied) != 0) return 0;
  return attacker_past(position, king, square, by, occupied, moved_to);
}

// The squares that hold `piece` (a board byte), from the whole board at once.
inline uint64_t squares_holding(const Position& position, uint8_t piece) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(piece));
  const auto* board = reinterpret_cast<const __m128i*>(position.board);
  const auto bits = [&](int i) {
    return static_cast<uint64_t>(static_cast<uint16_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(board + i), wanted))));
  };
  return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
#else
  uint64_t found = 0;
  for (int square = 0; square < 64; ++square) {
    found |= uint64_t{position.board[square] == piece} << square;
  }
  return found;
#endif
}

// The squares of a side's pawns, knights, queens and rooks (which attack
// along files and ranks) and queens and bishops (along diagonals).
struct PieceSets {
  uint64_t pawns;
  uint64_t knights;
  uint64_t straight;
  uint64_t diagonal;
};
// A side's pieces in those sets, from squares kept move by move.
inline PieceSets piece_sets_of(const PieceSquares& squares, uint8_t side) {
  const unsigned colour = side == colour_white ? colour_white : colour_black;
  const uint64_t queens = squares.of[colour | type_queen];
  return {squares.of[colour | type_pawn], squares.of[colour | type_knight],
          squares.of[colour | type_rook] | queens, squares.of[colour | type_bishop] | queens};
}

// Whether no piece of `sets` (the enemy's of a side) attacks `square` once a
// piece of the side has gone from `from` to `to`, a piece of the enemy's on
// `to` being taken (and so attacking nothing). `enemy_king` is the enemy
// king's square. The leapers are told at once; a slider only when it shares
// a line with the square, most often none.
inline bool unattacked_after(const PieceSets& sets, Square enemy_king, Square square,
                             uint8_t side, uint64_t occupied, unsigned from, unsigned to) {
  const uint64_t to_bit = uint64_t{1} << (to & 63);
  const uint64_t leapers = (sets.pawns & pawn_attacks(side, square)) |
                           (sets.knights & knight_attacks(square)) |
                           (king_attacks(square) & square_bit(enemy_king));
  if ((leapers & ~to_bit) != 0) return false;
  const uint64_t sliders = ((sets.straight & checks_of(type_rook, square)) |
                            (sets.diagonal & checks_of(type_bishop, square))) &
                           ~to_bit;
  const uint64_t after = (occupied & ~(uint64_t{1} << (from & 63))) | to_bit;
  for (uint64_t squares = sliders; squares != 0; squares &= squares - 1) {
    if ((squares_between(lowest_square(squares), square) & after) == 0) return false;
  }
  return true;
}
