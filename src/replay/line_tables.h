// Constant tables of the board's lines, built at compile time, and the
// occupancy bitboard of a Position: for two squares, whether they share a
// line, the squares between them and the squares past the second on the line
// from the first; for a piece type and a square, the squares it reaches.
// They turn the legality and check tests into a few lookups.
#pragma once

#include <array>
#include <cstdint>

#include "replay/position.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum class LineKind : uint8_t { none, file, rank, diagonal, anti_diagonal };

// Two squares a and b: the line they share, the plain square offset of one
// step from a towards b (+1 a rank up, +8 a file towards h, +9, +7 and the
// negatives), and the larger of their file and rank distances.
struct LineInfo {
  LineKind kind;
  int8_t step;
  uint8_t distance;
};

namespace line_tables_detail {

constexpr int abs_of(int v) { return v < 0 ? -v : v; }
constexpr int min_of(int a, int b) { return a < b ? a : b; }

constexpr LineInfo line_info(int a, int b) {
  const int df = b / 8 - a / 8;
  const int dr = b % 8 - a % 8;
  const uint8_t distance = static_cast<uint8_t>(abs_of(df) > abs_of(dr) ? abs_of(df) : abs_of(dr));
  if (df == 0) return {LineKind::file, static_cast<int8_t>(dr > 0 ? 1 : -1), distance};
  if (dr == 0) return {LineKind::rank, static_cast<int8_t>(df > 0 ? 8 : -8), distance};
  if (dr == df) return {LineKind::diagonal, static_cast<int8_t>(df > 0 ? 9 : -9), distance};
  if (dr == -df) return {LineKind::anti_diagonal, static_cast<int8_t>(df > 0 ? 7 : -7), distance};
  return {LineKind::none, 0, distance};
}

// Squares from s to the edge, going by `step`.
constexpr int squares_to_edge(int s, int step) {
  const int file = s / 8;
  const int rank = s % 8;
  switch (step) {
    case 1:
      return 7 - rank;
    case -1:
      return rank;
    case 8:
      return 7 - file;
    case -8:
      return file;
    case 9:
      return min_of(7 - file, 7 - rank);
    case -9:
      return min_of(file, rank);
    case 7:
      return min_of(7 - file, rank);
    default:
      return min_of(file, 7 - rank);  // -7
  }
}

// Whether a piece of `type` (bits 0-2 of a board byte) moves from a to b on
// an empty board: a pawn one step on a file or diagonal, or two on a file,
// either way; a king one step, or two along its rank; a knight's leap; the
// sliders along their lines, where a bishop, rook or queen staying put
// counts as a move of no length. Types 0 and 7 move nowhere.
constexpr bool reaches(int type, int a, int b, const LineInfo& line) {
  const bool diagonal = line.kind == LineKind::diagonal || line.kind == LineKind::anti_diagonal;
  const bool straight = line.kind == LineKind::file || line.kind == LineKind::rank;
  switch (type) {
    case type_pawn:
      return line.distance == 1 ? line.kind != LineKind::none && line.kind != LineKind::rank
                                : line.distance == 2 && line.kind == LineKind::file;
    case type_knight: {
      const int df = abs_of(b / 8 - a / 8);
      const int dr = abs_of(b % 8 - a % 8);
      return df + dr == 3 && df != 0 && dr != 0;
    }
    case type_bishop:
      return diagonal || line.distance == 0;
    case type_rook:
      return straight;
    case type_queen:
      return line.kind != LineKind::none;
    case type_king:
      return line.distance <= 1 || (line.distance == 2 && line.kind == LineKind::rank);
    default:
      return false;
  }
}

struct Tables {
  std::array<uint64_t, 64> aligned{};  // the squares sharing a line with each square
  std::array<std::array<uint64_t, 64>, 64> between{};  // squares strictly between
};

constexpr Tables make_tables() {
  Tables t{};
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      const LineInfo line = line_info(a, b);
      if (line.kind == LineKind::none) continue;
      t.aligned[a] |= uint64_t{1} << b;
      for (int i = 1, square = a + line.step; i < line.distance; ++i, square += line.step) {
        t.between[a][b] |= uint64_t{1} << square;
      }
    }
  }
  return t;
}

inline constexpr Tables tables = make_tables();

// For two squares a and b sharing a line: the squares past b going on from a
// through b, up to the edge; none for a square and itself or for two squares
// on no common line. Built apart, like the reach table below.
using PastTable = std::array<std::array<uint64_t, 64>, 64>;
constexpr PastTable make_past_table() {
  PastTable past{};
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      const LineInfo line = line_info(a, b);
      if (a == b || line.kind == LineKind::none) continue;
      for (int k = 1, square = b + line.step; k <= squares_to_edge(b, line.step);
           ++k, square += line.step) {
        past[a][b] |= uint64_t{1} << square;
      }
    }
  }
  return past;
}
inline constexpr PastTable past_table = make_past_table();

// By type and square: the squares `reaches` gives. Built apart from the other
// tables, which keeps each build within the compilers' constant-evaluation limits.
using ReachTable = std::array<std::array<uint64_t, 64>, 8>;
constexpr ReachTable make_reach_table() {
  ReachTable reach{};
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      const LineInfo line = line_info(a, b);
      for (int type = 0; type < 8; ++type) {
        if (reaches(type, a, b, line)) reach[type][a] |= uint64_t{1} << b;
      }
    }
  }
  return reach;
}
inline constexpr ReachTable reach_table = make_reach_table();

// The same for the pieces that give check from where they stand (knight,
// bishop, rook, queen); none for the other types.
constexpr ReachTable make_check_table() {
  ReachTable check{};
  for (int type = type_knight; type <= type_queen; ++type) check[type] = reach_table[type];
  return check;
}
inline constexpr ReachTable check_table = make_check_table();

// All of them in one object: the per-move code then reaches every table from
// one base address, which leaves the compiler more registers for the move.
struct AllTables {
  Tables lines;
  PastTable past;
  ReachTable reach;
  ReachTable check;
};
inline constexpr AllTables all_tables{tables, past_table, reach_table, check_table};

}  // namespace line_tables_detail

// Whether a and b share a file, rank or diagonal (a square shares one with
// itself): one small table that stays in the cache, consulted first.
inline bool share_line(int a, int b) {
  return (line_tables_detail::all_tables.lines.aligned[a & 63] >> (b & 63)) & 1;
}

// The squares a piece of `type` (bits 0-2 used) reaches from `square` on an
// empty board, by the rules of `line_tables_detail::reaches`.
inline uint64_t reach_of(int type, int square) {
  return line_tables_detail::all_tables.reach[type & 7][square & 63];
}
// The squares a knight, bishop, rook or queen (bits 0-2 of `type`) on `square`
// would attack on an empty board; none for the other types.
inline uint64_t checks_of(int type, int square) {
  return line_tables_detail::all_tables.check[type & 7][square & 63];
}
inline bool is_bit_set(uint64_t squares, int square) { return (squares >> (square & 63)) & 1; }

inline uint64_t squares_between(int a, int b) {
  return line_tables_detail::all_tables.lines.between[a & 63][b & 63];
}
// The squares past b on the line from a through b, up to the edge (none when
// a and b are the same square or share no line).
inline uint64_t squares_past(int a, int b) {
  return line_tables_detail::all_tables.past[a & 63][b & 63];
}

// One bit per occupied square (board byte not 0).
inline uint64_t occupancy_of(const Position& position) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const auto* board = reinterpret_cast<const __m128i*>(position.board);
  const auto empty_bits = [&](int i) {
    return static_cast<uint64_t>(
        static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(board + i), zero))));
  };
  return ~(empty_bits(0) | empty_bits(1) << 16 | empty_bits(2) << 32 | empty_bits(3) << 48);
#else
  uint64_t occupied = 0;
  for (int square = 0; square < 64; ++square) {
    if (position.board[square] != 0) occupied |= uint64_t{1} << square;
  }
  return occupied;
#endif
}
