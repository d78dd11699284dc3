// Plays a decoded Move on the Position: finds the mover and the captured piece by
// slot, judges the move, writes what is wrong into a report for the caller to print,
// and updates board, piece lists, side to move and the two-square pawn step.
#pragma once

#include <cstdint>

#include "replay/position.h"

// Low byte: the mover's slot (16 when none matches). High byte: the captured
// opponent slot (0 when nothing is captured).
uint16_t find_move_pieces(const Position& position, const Move& move);

struct ReplayRules {
  bool ignore_errors = false;
  int16_t max_errors = 10;
};

// A console line produced by a move (may contain a zero byte, hence the length).
struct MoveReport {
  char text[64];
  uint8_t length;
  bool stop_run;
};

// Plays the move and returns the errors it adds to the game's count: 0 sound,
// 1 illegal but played, `max_errors` (at least 1, so that the game ends there)
// when no mover is found and nothing is played. Without
// `ignore_errors` a wrong move sets report.stop_run and returns at once.
int32_t apply_move(Position& position, const Move& move, int16_t half_move_index,
                   const ReplayRules& rules, MoveReport& report);
// The same given the occupancy of the position before the move (see
// line_tables.h), which the caller has already made for the SAN; it is kept
// up to date with every square the move writes.
int32_t apply_move(Position& position, uint64_t& occupied, const Move& move,
                   int16_t half_move_index, const ReplayRules& rules, MoveReport& report);
// The same for `side`, which the caller knows to be the side to move (see decode_move).
int32_t apply_move(Position& position, uint8_t side, uint64_t& occupied, const Move& move,
                   int16_t half_move_index, const ReplayRules& rules, MoveReport& report);
// Appends "Invalid move - N.SAN" (N... for Black) and a line break to the report.
// (The Move is taken by value: the caller's copy then never has its address taken.)
void report_invalid_move(const Position& position, Move move, int16_t half_move_index,
                         MoveReport& report);
