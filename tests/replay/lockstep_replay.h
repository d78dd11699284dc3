// The fast replay and its plain reference copy played side by side on one
// score, half-move by half-move, the way the run plays a game: every decoded
// Move, SAN, report, weight and Position must agree, and the invariants the
// fast code relies on must hold. Shared by the differential test and the
// fuzz target, so both hold the fast code to the same checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "replay/move_application.h"

struct LockstepResult {
  std::string disagreement;  // the first one found; empty when all agreed
  int half_moves = 0;        // the half-moves compared
  int plain_half_moves = 0;  // of them, those the one-pass plain path took
};

// Plays at most `half_move_limit` half-moves, stopping where the run would:
// at the score's end, at a fatal error, or at the error limit.
LockstepResult replay_in_lockstep(std::span<const uint8_t> score, int32_t half_move_limit,
                                  const ReplayRules& rules);
