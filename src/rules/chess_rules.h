// The full rules of chess on the replay's Position, for the export that must
// hold only truly legal moves written in standard SAN: the legality judgement
// of a decoded Move with the reason it fails, the castling rights a game
// still holds, the standard SAN of a legal move, and check and mate after it.
// The board is the truth; of the piece lists only the kings' slot 0 and the
// slot of the pawn that has just stepped two are read.
#pragma once

#include <cstdint>
#include <string_view>

#include "replay/position.h"

// Castling rights still held, one bit each:
//   bit 0 White short   bit 1 White long   bit 2 Black short   bit 3 Black long
// The caller keeps one per game, fresh at the game's start.
struct CastlingRights {
  uint8_t bits = 0x0F;
};
inline constexpr uint8_t castle_white_short = 1;
inline constexpr uint8_t castle_white_long = 2;
inline constexpr uint8_t castle_black_short = 4;
inline constexpr uint8_t castle_black_long = 8;

// After a move has been played, from its squares alone: a move from or to
// e1/e8 drops that side's rights, one from or to a1/h1/a8/h8 that rook's
// right (so a rook captured at home loses it too).
void update_castling_rights(CastlingRights& rights, const Move& move);

// Why a move is not a legal chess move; none when it is.
enum class MoveFault : uint8_t {
  none,
  no_own_piece,             // the from-square holds no piece of the side to move
  wrong_piece,              // the piece there is of another type than the Move's
  wrong_shape,              // that piece does not move that way
  path_blocked,             // a piece stands between from and to
  onto_own_piece,           // the target holds a piece of the side to move
  captures_king,            // the target holds the enemy king
  pawn_push_blocked,        // a straight pawn move onto, or across, an occupied square
  pawn_captures_nothing,    // a diagonal pawn move onto an empty square, no en passant
  en_passant_too_late,      // en passant on a pawn that did not step two just before
  own_king_in_check,        // afterwards the own king is attacked
  castling_without_right,   // king or rook has moved, or the rook is gone
  castling_through_piece,   // a piece stands between king and rook
  castling_out_of_check,    // the king is in check
  castling_through_check,   // the square the king crosses is attacked
  castling_into_check,      // the king's target is attacked
  promotion_missing,        // a pawn reaches the last rank and stays a pawn
  promotion_wrong,          // ... and becomes a king or no piece at all
  promotion_off_last_rank,  // a pawn changes type short of the last rank
};

// The reason as a short lower-case English phrase, for a PGN comment and the
// console; it holds no brace.
std::string_view fault_reason(MoveFault fault);

// Whether the side to move is in check, and if so whether it is mated.
enum class CheckState : uint8_t { none, check, mate };

// Judges `move` as the decoder delivers it (piece = type after the move;
// a king move of two files is castling) for `side` (colour_white or
// colour_black), the side to move in `position`, whose occupancy bits are
// `occupied` (see occupancy_of), by the full rules of chess.
MoveFault judge_move(const Position& position, uint8_t side, uint64_t occupied,
                     const CastlingRights& rights, const Move& move);
// The same for a caller that knows whether `side` is in check: `now` is what
// check_state gave after the previous move (none before a game's first).
// Out of check only the king's lines through the squares the move empties
// are looked at, which makes the common move a few table lookups.
MoveFault judge_move(const Position& position, uint8_t side, uint64_t occupied,
                     const CastlingRights& rights, const Move& move, CheckState now);
// The same for a caller that keeps `squares` up to date with the board.
struct PieceSquares;
MoveFault judge_move(const Position& position, uint8_t side, uint64_t occupied,
                     const CastlingRights& rights, const Move& move, CheckState now,
                     const PieceSquares& squares);

// For the side to move out of check, whether `move` is legal once the
// replay's plain path (play_decoded_slot_move) has played it from this very
// position: that pass has then found the side's own piece of the Move's
// type on the from-square, a way the piece moves by the replay's reach over
// a free path, no promotion and no en passant, and a from-square that
// shields no line to the own king unless the move stays on that line; out
// of check, only such a line can open onto the king. What it leaves is
// tested here: the target is empty or an enemy piece other than the king,
// and a pawn pushes, steps two from its home rank or captures. A king's
// move gives false: the replay never asks whether its target is attacked.
// True says nothing until the pass has played the move; false means "judge
// it in full".
bool is_legal_once_played_plainly(const Position& position, uint8_t side, const Move& move);

// The standard SAN of the legal `move` of `side`, judged on the position
// before it is played, without the check suffix: piece letter, the from-file,
// from-rank or both where another piece of the type could legally go to the
// same square, "x" on captures (en passant too), target, "=Q" and the like on
// promotions, "O-O" and "O-O-O". Written at `out`, which has room for 8
// bytes; returns the end of the text (no terminating zero is written).
char* write_standard_san(const Position& position, uint8_t side, uint64_t occupied,
                         const Move& move, char* out);

// After a move has been played (`position` as apply_move leaves it, `side`
// now to move, `occupied` its occupancy): whether `side`'s king is attacked,
// and if so whether `side` has no legal move left. Stalemate gives none.
CheckState check_state(const Position& position, uint8_t side, uint64_t occupied);
// The same given `played`, the move that has just led to the position (as
// judge_move saw it): only the moved piece, the castling rook and the lines
// through the squares the move emptied can give check, so only they are
// looked at before the mate search.
CheckState check_state(const Position& position, uint8_t side, uint64_t occupied,
                       const Move& played);
// The same for a caller that keeps `squares` up to date with the board.
CheckState check_state(const Position& position, uint8_t side, uint64_t occupied,
                       const Move& played, const PieceSquares& squares);
// Check or mate, for a caller that knows `side`'s king is attacked.
CheckState check_or_mate(const Position& position, uint8_t side, uint64_t occupied,
                         const PieceSquares& squares);
// "", "+" or "#".
std::string_view check_suffix_of(CheckState state);
