// The Standard Algebraic Notation of a decoded Move, judged on the position
// before it is played. The format's own SAN: no "=" before a promotion letter,
// "+" for every check it sees (mate included), never "#".
#pragma once

#include <cstdint>
#include <string_view>

#include "replay/position.h"

// Room for the longest SAN (7 characters) and its terminating zero.
struct SanText {
  char text[16];
  uint8_t length;
};

// Writes the SAN into `out` and returns a view of it (also NUL-terminated).
std::string_view format_san(const Position& position, const Move& move, SanText& out);
// The same into `out` (room for 8 bytes) given the position's occupancy (see
// line_tables.h); returns the end of the text, where a zero byte stands.
char* write_san(const Position& position, uint64_t occupied, const Move& move, char* out);
// The same for `side`, which the caller knows to be the side to move (see decode_move).
char* write_san(const Position& position, uint8_t side, uint64_t occupied, const Move& move,
                char* out);
// The parts of the SAN, for a caller that writes the rest itself; `side` is
// the side to move.
// The rivals' bits as disambiguation_mask gives them (0 for king and pawn moves).
uint8_t rivals_mask(const Position& position, uint8_t side, uint64_t occupied, const Move& move);
// The same for a piece move by `slot` (1-7) of the side's list, the move's
// mover: a rook's, bishop's or knight's only fixed rival is its partner.
// `pawns_only` tells whether the side's pawn slots all hold pawns (when not,
// a promoted piece may be a rival too).
uint8_t rivals_mask_of_slot(const Position& position, uint8_t side, uint64_t occupied,
                            const Move& move, int slot, bool pawns_only);
// The from-square's file, rank or both that the rivals' bits call for.
char* write_disambiguation(uint8_t mask, Square from, char* at);
// Whether the move gives check as the format judges it; `pawn_move` when the
// board holds a pawn on the from-square.
bool gives_check(const Position& position, uint8_t side, uint64_t occupied, const Move& move,
                 bool pawn_move);
// Bits of the rivals that could also reach the target: 2 one on the from-file,
// else 1 one on the from-rank, else 4 one elsewhere.
uint8_t disambiguation_mask(const Position& position, const Move& move);
// "+" when the move gives check as the format judges it, otherwise "".
const char* check_suffix(const Position& position, const Move& move);
