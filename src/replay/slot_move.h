// Nearly every half-move of a game is plain: one byte code naming a slot of
// the mover's list, for the side's own piece on the board, legal, and neither
// castling, en passant nor a promotion. Such a half-move is decoded, written
// and played here in one pass, with the same result as the general path
// (decode_move, write_san, apply_move) and no error.
#pragma once

#include <cstdint>
#include <span>

#include "replay/move_decoder.h"
#include "replay/piece_squares.h"
#include "replay/position.h"
#include "replay/slot_search.h"

// For each side, whether all its pawn slots still hold pawns: then a rook's,
// bishop's or knight's only possible rival is its partner. Only a general
// half-move can change it (a plain one promotes nothing), so whoever plays
// the general ones refreshes it after each; kept in memory, it costs the
// plain path one test instead of a look at the eight slots.
struct PawnSlotMemory {
  bool white_pawns_only = true;
  bool black_pawns_only = true;
  bool operator==(const PawnSlotMemory&) const = default;
};
inline PawnSlotMemory pawn_slot_memory_of(const Position& position) {
  return {pawn_slots_hold_pawns(position.white_pieces),
          pawn_slots_hold_pawns(position.black_pieces)};
}

// Plays the half-move at `cursor` in `score` for `side` (the side to move)
// when it is plain (`pawns` as the position's pawn slots stand): writes its
// SAN at `san` (room for 8 bytes; no terminating zero, the caller writes what
// follows), advances the cursor and returns the end of the SAN text. Returns
// nullptr, having changed nothing, for any other half-move, which the general
// path then plays.
char* play_slot_move(Position& position, uint8_t side, uint64_t& occupied,
                     std::span<const uint8_t> score, uint16_t& cursor, const DecoderState& decoder,
                     const PawnSlotMemory& pawns, char* san);
// The same for a slot move that decode_slot_move has just decoded on this
// position, writing no SAN: true when it was plain and is played, false,
// having changed nothing, for any other (castling among them), which the
// general path then plays. With `squares`, castling is left to the
// general path too and the squares follow the move played.
bool play_decoded_slot_move(Position& position, uint8_t side, uint64_t& occupied,
                            const SlotMove& named, PieceSquares* squares = nullptr);
// The same writing the SAN at `san` as play_slot_move does (castling
// included); returns the end of the SAN, or nullptr having changed nothing.
char* play_decoded_slot_move(Position& position, uint8_t side, uint64_t& occupied,
                             const SlotMove& named, const PawnSlotMemory& pawns, char* san);
// Castling's writes to the board and the lists, for a king's castling
// move from its home square whose path the caller has found free; gives the
// occupancy after it.
uint64_t play_castling_on_board(Position& position, uint8_t side, uint64_t occupied,
                                const Move& move);
// The same, declining besides, having changed nothing, a move that fails
// the rules of chess that plain_legality.h gives (a king's step is not
// tested: its safety is the caller's to judge). Out of check, a move other
// than castling that it plays, with a king's step judged safe, is legal.
// Castling is left to the general path; `squares` follow the move played.
// In check (`in_check`), a move the caller has judged legal is played the
// same way, but for one that another piece of its type might make: its
// rivals must end the check as well, which only the general path tests.
char* play_decoded_slot_move_by_chess_rules(Position& position, uint8_t side, uint64_t& occupied,
                                            const SlotMove& named, const PawnSlotMemory& pawns,
                                            char* san, PieceSquares& squares,
                                            bool in_check = false);
