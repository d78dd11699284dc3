// The replay against its plain reference version on arbitrary score bytes:
// every decoded Move, SAN, report, weight and Position must agree, half-move
// by half-move. Any difference is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "replay/line_tables.h"
#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/reference/move_application.h"
#include "replay/reference/move_decoder.h"
#include "replay/reference/position.h"
#include "replay/reference/san_writer.h"
#include "replay/san_writer.h"
#include "replay/slot_search.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

// Input: move_count (2 bytes), flags (1 byte: bit 0 ignore errors, the rest
// the error limit), then the score.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int16_t move_count = static_cast<int16_t>(data[0] | (data[1] << 8));
  const bool ignore_errors = (data[2] & 1) != 0;
  const int16_t max_errors = static_cast<int16_t>(static_cast<int8_t>(data[2]) >> 1);
  const size_t score_size = size - 3 > 4096 ? 4096 : size - 3;
  std::span<const uint8_t> score(data + 3, score_size);

  Position fast{};
  DecoderState fast_decoder;
  reference::Position slow{};
  reference::DecoderState slow_decoder;
  setup_start_position(fast, fast_decoder);
  reference::setup_start_position(slow, slow_decoder);
  const ReplayRules rules{ignore_errors, max_errors};
  const reference::ReplayRules slow_rules{ignore_errors, max_errors};
  uint16_t fast_cursor = 0, slow_cursor = 0;
  int32_t errors = 0;
  // Kept up to date by the moves, as the run keeps it.
  uint64_t occupied = occupancy_of(fast);
  for (int32_t index = 0; index < 2 * static_cast<int32_t>(move_count); ++index) {
    // The run plays White's and Black's half-moves apart, naming the side by
    // the index: every half-move that the loop goes on from hands the move over.
    const uint8_t side = index % 2 == 0 ? colour_white : colour_black;
    require(fast.side_to_move == side);
    Move fast_move{};
    reference::Move slow_move{};
    const bool fast_more = decode_move(score, fast_cursor, fast, side, fast_decoder, fast_move);
    const bool slow_more =
        reference::decode_move(score, slow_cursor, slow, slow_decoder, slow_move);
    require(fast_more == slow_more && fast_cursor == slow_cursor &&
            fast_decoder.word_mode == slow_decoder.word_mode);
    if (!fast_more) break;
    require(std::memcmp(&fast_move, &slow_move, sizeof fast_move) == 0);

    char text[16];
    char* end = write_san(fast, side, occupied, fast_move, text);
    reference::SanText slow_san{};
    require(std::string_view(text, static_cast<size_t>(end - text)) ==
            reference::format_san(slow, slow_move, slow_san));

    MoveReport fast_report{};
    reference::MoveReport slow_report{};
    const int32_t fast_weight = apply_move(fast, side, occupied, fast_move,
                                           static_cast<int16_t>(index), rules, fast_report);
    const int32_t slow_weight = reference::apply_move(slow, slow_move, static_cast<int16_t>(index),
                                                      slow_rules, slow_report);
    require(fast_weight == slow_weight && fast_report.stop_run == slow_report.stop_run);
    require(std::string_view(fast_report.text, fast_report.length) ==
            std::string_view(slow_report.text, slow_report.length));
    if (fast_report.stop_run) break;
    require(std::memcmp(&fast, &slow, sizeof fast) == 0);
    require(occupied == occupancy_of(fast));
    // The slot searches rely on slots 0-7 keeping their starting type.
    for (int slot = 0; slot < first_pawn_slot; ++slot) {
      const FixedSlots fixed = fixed_slots_of(fast.white_pieces[slot].code & type_bits);
      require(slot >= fixed.first && slot < fixed.first + fixed.count);
      require((fast.white_pieces[slot].code & type_bits) ==
              (fast.black_pieces[slot].code & type_bits));
    }
    errors += fast_weight;
    if (errors >= max_errors) break;
  }
  return 0;
}
