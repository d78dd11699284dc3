// The three tests of a Move's legality and the line helpers they share with the
// SAN writer's disambiguation and check mark.
#include "replay/reference/move_legality.h"

#include <algorithm>
#include <cstdlib>

#include "replay/reference/move_decoder.h"

// The straightforward replay the optimised one must always agree with.
namespace reference {

namespace {

enum class LineKind { none, file, rank, diagonal, anti_diagonal };

// The line through two squares, from their file and rank differences.
LineKind line_between(int df, int dr) {
  if (df == 0) return LineKind::file;
  if (dr == 0) return LineKind::rank;
  if (dr == df) return LineKind::diagonal;
  if (dr == -df) return LineKind::anti_diagonal;
  return LineKind::none;
}

// The square_step displacement of one step from a towards b along their line.
uint8_t line_displacement(LineKind line, int df, int dr) {
  switch (line) {
    case LineKind::file:
      return dr > 0 ? 1 : 7;
    case LineKind::rank:
      return df > 0 ? 8 : 56;
    case LineKind::diagonal:
      return df > 0 ? 9 : 63;
    case LineKind::anti_diagonal:
      return df > 0 ? 15 : 57;
    case LineKind::none:
      break;
  }
  return 0;
}

// One step away from the king along the line as a plain square offset, and the
// number of squares from `s` to the board's edge in that direction.
struct ScanDirection {
  int step;
  int squares_to_edge;
};

ScanDirection scan_away_from_king(LineKind line, int df, int dr, int s) {
  const int file = file_of(s);
  const int rank = rank_of(s);
  switch (line) {
    case LineKind::file:
      return dr > 0 ? ScanDirection{1, 7 - rank} : ScanDirection{-1, rank};
    case LineKind::rank:
      return df > 0 ? ScanDirection{8, 7 - file} : ScanDirection{-8, file};
    case LineKind::diagonal:
      return df > 0 ? ScanDirection{9, std::min(7 - file, 7 - rank)}
                    : ScanDirection{-9, std::min(file, rank)};
    case LineKind::anti_diagonal:
      return df > 0 ? ScanDirection{7, std::min(7 - file, rank)}
                    : ScanDirection{-7, std::min(file, 7 - rank)};
    case LineKind::none:
      break;
  }
  return {0, 0};
}

// Whether the first piece met beyond the shield is a slider of the other side
// that moves along this line.
bool attacks_along(uint8_t piece, LineKind line) {
  const uint8_t type = piece & type_bits;
  if (type == type_queen) return true;
  if (line == LineKind::file || line == LineKind::rank) return type == type_rook;
  return type == type_bishop;
}

}  // namespace

bool is_path_blocked(const Position& position, Square a, Square b) {
  const int df = file_of(b) - file_of(a);
  const int dr = rank_of(b) - rank_of(a);
  const LineKind line = line_between(df, dr);
  if (line == LineKind::none) return true;
  if (std::abs(df) <= 1 && std::abs(dr) <= 1) return false;
  const uint8_t displacement = line_displacement(line, df, dr);
  const int distance = std::max(std::abs(df), std::abs(dr));
  Square square = a;
  for (int i = 1; i < distance; ++i) {
    square = square_step(square, displacement);
    if (piece_on(position, square) != 0) return true;
  }
  return false;
}

bool is_king_shield(const Position& position, Square s, uint8_t side) {
  const int king = king_square(position, side);
  if (s == king) return false;
  const int df = file_of(s) - file_of(king);
  const int dr = rank_of(s) - rank_of(king);
  const LineKind line = line_between(df, dr);
  if (line == LineKind::none) return false;
  const ScanDirection scan = scan_away_from_king(line, df, dr, s);
  if (scan.squares_to_edge <= 0) return false;

  const int distance = std::max(std::abs(df), std::abs(dr));
  for (int i = 1; i < distance; ++i) {
    if (piece_on(position, king + i * scan.step) != 0) return false;
  }
  const uint8_t own_colour = side == colour_white ? colour_white : colour_black;
  for (int i = 1; i <= scan.squares_to_edge; ++i) {
    const uint8_t piece = piece_on(position, s + i * scan.step);
    if (piece == 0) continue;
    if ((piece & colour_black) == own_colour) return false;
    return attacks_along(piece, line);
  }
  return false;
}

bool are_aligned(Square x, Square y, Square z) {
  const auto same = [](int a, int b, int c) { return a == b && b == c; };
  return same(file_of(x), file_of(y), file_of(z)) || same(rank_of(x), rank_of(y), rank_of(z)) ||
         same(file_of(x) - rank_of(x), file_of(y) - rank_of(y), file_of(z) - rank_of(z)) ||
         same(file_of(x) + rank_of(x), file_of(y) + rank_of(y), file_of(z) + rank_of(z));
}

bool is_geometry_legal(const Position& position, const Move& move) {
  const uint8_t type = piece_on(position, move.from) & type_bits;
  const int df = std::abs(file_of(move.from) - file_of(move.to));
  const int dr = std::abs(rank_of(move.from) - rank_of(move.to));
  if (type != type_knight && is_path_blocked(position, move.from, move.to)) return false;
  switch (type) {
    case type_pawn:
      return (df == 1 && dr == 1) || (df == 0 && (dr == 1 || dr == 2));
    case type_knight:
      return df + dr == 3 && df != 0 && dr != 0;
    case type_bishop:
      return df == dr;
    case type_rook:
      return df == 0 || dr == 0;
    case type_queen:
      return df == 0 || dr == 0 || df == dr;
    case type_king:
      return (df <= 1 && dr <= 1) || (df == 2 && dr == 0);
    default:
      return false;  // an empty square, or type 7
  }
}

bool is_move_legal(const Position& position, const Move& move) {
  if (!is_geometry_legal(position, move)) return false;
  const Square king = king_square(position, position.side_to_move);
  return !(is_king_shield(position, move.from, position.side_to_move) &&
           !are_aligned(move.from, move.to, king));
}

}  // namespace reference
