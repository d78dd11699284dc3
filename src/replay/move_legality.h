// The format's own legality test for a decoded Move: the piece on the from-square
// moves that way, nothing stands in its path, and it does not leave a line on which
// it shields its own king from an enemy slider. Nothing else of the rules is tested.
#pragma once

#include <cstdint>

#include "replay/position.h"

bool is_move_legal(const Position& position, const Move& move);
// The kind of move of the piece on `from` (judged from the board, not from
// Move::piece) and, except for a knight, a free path.
bool is_geometry_legal(const Position& position, const Move& move);
// True when a and b share no line, or a square strictly between them is occupied.
bool is_path_blocked(const Position& position, Square a, Square b);
// True when `s` stands on a line between the king of `side` and an enemy queen,
// rook or bishop moving along that line, with nothing else in between. The piece
// on `s` itself is not looked at.
bool is_pinned_or_shielding(const Position& position, Square s, uint8_t side);
// All three squares on one file, rank, diagonal or anti-diagonal.
bool are_aligned(Square x, Square y, Square z);

// The same tests given the position's occupancy (one bit per occupied
// square, see line_tables.h), for callers that make several of them.
bool is_path_blocked(uint64_t occupied, Square a, Square b);
bool is_pinned_or_shielding(const Position& position, uint64_t occupied, Square s, uint8_t side);
bool is_geometry_legal(const Position& position, uint64_t occupied, const Move& move);
bool is_move_legal(const Position& position, uint64_t occupied, const Move& move);
// The same for `side`, which the caller knows to be the side to move (see decode_move).
bool is_move_legal(const Position& position, uint8_t side, uint64_t occupied, const Move& move);
