// Turns the compact move codes of a game's score into Moves. Most codes name a
// piece by its slot in the mover's list plus a displacement from a small table;
// code 250 switches to a word mode where each half-move gives its squares outright.
#pragma once

#include <cstdint>
#include <span>

#include "replay/position.h"

// Adds a displacement (file change in bits 3-5, rank change in bits 0-2) to a
// square, file and rank each modulo 8, so a step off one edge comes back on the other.
inline Square square_step(Square square, uint8_t displacement) {
  // The rank bits and the file bits each add without carrying into the other.
  return static_cast<Square>(((square + (displacement & 7)) & 7) |
                             ((square + (displacement & 56)) & 56));
}

// Decodes the half-move at `cursor` in `score` (the game's score bytes, 1..4096 of
// them) for the side to move in `position`, and advances the cursor past it.
// Returns false at the end of the score: the end code, or a byte it needs that lies
// at or past the end of the span. A code with no meaning gives the Move (0, a1, a1).
bool decode_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                 DecoderState& decoder, Move& move);
// The same for `side` (colour_white or colour_black), which the caller knows to
// be the position's side to move: a caller that plays White's and Black's
// half-moves apart lets the choices by side be made once, where it is compiled.
bool decode_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                 uint8_t side, DecoderState& decoder, Move& move);

// A half-move of one byte code naming a slot of the mover's list (a king,
// queen, rook, bishop, knight or pawn code, without a prefix, out of word
// mode): nearly every half-move of a game.
struct SlotMove {
  Move move;
  uint8_t slot;    // the slot the code names
  bool pawn_code;  // one of the pawn codes
};
// Decodes such a half-move as decode_move does and advances the cursor past
// it; returns false, and changes nothing, when the half-move at `cursor` is
// of another kind or the score ends there.
bool decode_slot_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                      uint8_t side, const DecoderState& decoder, SlotMove& out);
