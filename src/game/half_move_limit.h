// How many half-moves a game's replay plays at most, in either layout.
#pragma once

#include <algorithm>
#include <cstdint>

#include "database/game_records.h"
#include "replay/move_application.h"

// The header's count of moves, but never more half-moves than the score has
// bytes: the decoder takes at least one byte per move, so past that many it
// has always ended the loop, and the bound changes nothing but makes the
// movetext's room plain. The game goes on after a half-move while its
// errors stay below the limit; a sound half-move adds none, so only the
// first can meet a limit of 0 or less.
inline int32_t half_move_limit_of(const GameHeader& header, const ReplayRules& rules) {
  int32_t limit = std::min(2 * static_cast<int32_t>(header.move_count),
                           static_cast<int32_t>(ScoreBuffer::capacity) + 1);
  if (rules.max_errors <= 0) limit = std::min(limit, 1);
  return limit;
}
