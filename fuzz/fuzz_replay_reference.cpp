// The replay against its plain reference version on arbitrary score bytes:
// every decoded Move, SAN, report, weight and Position must agree, half-move
// by half-move. Any difference is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "replay/lockstep_replay.h"

// Input: move_count (2 bytes), flags (1 byte: bit 0 ignore errors, the rest
// the error limit), then the score.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int16_t move_count = static_cast<int16_t>(data[0] | (data[1] << 8));
  const bool ignore_errors = (data[2] & 1) != 0;
  const int16_t max_errors = static_cast<int16_t>(static_cast<int8_t>(data[2]) >> 1);
  const size_t score_size = size - 3 > 4096 ? 4096 : size - 3;
  std::span<const uint8_t> score(data + 3, score_size);
  const LockstepResult result = replay_in_lockstep(score, 2 * static_cast<int32_t>(move_count),
                                                   ReplayRules{ignore_errors, max_errors});
  if (!result.disagreement.empty()) __builtin_trap();
  return 0;
}
