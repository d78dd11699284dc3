// One game's replay from arbitrary score bytes: decode, SAN and play every
// half-move with errors ignored, as the run's loop would, until it ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/san_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Input: move_count (2 bytes), max_errors (1 byte), then the score.
  int16_t move_count = static_cast<int16_t>(data[0] | (data[1] << 8));
  ReplayRules rules{true, static_cast<int16_t>(static_cast<int8_t>(data[2]))};
  size_t score_size = size - 3 > 4096 ? 4096 : size - 3;
  if (score_size == 0) return 0;
  static uint8_t buffer[4096];
  std::memcpy(buffer, data + 3, score_size);
  std::span<const uint8_t> score(buffer, score_size);

  Position position{};
  DecoderState decoder;
  setup_start_position(position, decoder);
  Move move{};
  SanText san{};
  MoveReport report{};
  uint16_t cursor = 0;
  int32_t error_count = 0;
  for (int32_t index = 0; index < 2 * static_cast<int32_t>(move_count); ++index) {
    if (!decode_move(score, cursor, position, decoder, move)) break;
    std::string_view text = format_san(position, move, san);
    if (text.size() > 7) __builtin_trap();
    error_count += apply_move(position, move, static_cast<int16_t>(index), rules, report);
    if (report.stop_run) __builtin_trap();  // errors are ignored here
    if (error_count >= rules.max_errors) break;
  }
  return 0;
}
