/*
 * Replays one score through the fast code and the reference code side by side, each with its own
 * position, decoder state and cursor. Every half-move is first tried on copies by the two shortcut
 * paths, then decoded, written as SAN and applied by both general paths. The shortcuts are judged
 * against the fast general path, and that path against the reference. The first failed check ends
 * the replay with a text naming the half-move; the score's end, a stop report, the error limit or
 * the half-move limit end it without one.
 */
#include "replay/lockstep_replay.h"

#include <cstring>
#include <string_view>

#include "replay/line_tables.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/reference/move_application.h"
#include "replay/reference/move_decoder.h"
#include "replay/reference/position.h"
#include "replay/reference/san_writer.h"
#include "replay/san_writer.h"
#include "replay/slot_move.h"
#include "replay/slot_search.h"

// The two positions are compared with memcmp over sizeof(Position) bytes, so equal sizes keep that
// read in bounds. Equal size does not prove equal layout: a field moved in one struct must be
// moved in the other.
static_assert(sizeof(Position) == sizeof(reference::Position));

namespace {

// The slot searches rely on slots 0-7 keeping their starting type in both lists.
bool fixed_slots_keep_their_types(const Position& position) {
  for (int slot = 0; slot < first_pawn_slot; ++slot) {
    const uint8_t type = position.white_pieces[slot].code & type_bits;
    const FixedSlots fixed = fixed_slots_of(type);
    // The type found in a slot must own that slot: one with first 2 and count 2 passes in slots 2
    // and 3 and fails in 4. Black is then only compared with White's type, which extends the range
    // test to both lists.
    if (slot < fixed.first || slot >= fixed.first + fixed.count) return false;
    if (type != (position.black_pieces[slot].code & type_bits)) return false;
  }
  return true;
}

// The first of the half-move's checks that fails, or nullptr.
struct HalfMove {
  int32_t index;
  const char* failed = nullptr;
  void check(bool holds, const char* what) {
    // Only the first failure is kept, since later ones often just follow from it. The condition is
    // evaluated by the caller even after a failure, so it must stay valid to compute then.
    if (failed == nullptr && !holds) failed = what;
  }
};

}  // namespace

// The error limit is tested after a half-move, so even a limit of 0 or less lets one be played. A
// half_move_limit of 0 returns an empty result.
LockstepResult replay_in_lockstep(std::span<const uint8_t> score, int32_t half_move_limit,
                                  const ReplayRules& rules) {
  Position fast{};
  DecoderState fast_decoder;
  reference::Position slow{};
  reference::DecoderState slow_decoder;
  setup_start_position(fast, fast_decoder);
  reference::setup_start_position(slow, slow_decoder);
  const reference::ReplayRules slow_rules{rules.ignore_errors, rules.max_errors};
  uint16_t fast_cursor = 0, slow_cursor = 0;
  int32_t errors = 0;
  // Kept up to date by the moves, as the run keeps it.
  uint64_t occupied = occupancy_of(fast);
  LockstepResult result;
  const auto disagree = [&](const HalfMove& half_move) {
    // Call this only once a check has failed: appending a null failed to the string would be
    // undefined.
    result.disagreement = "half-move " + std::to_string(half_move.index) + ": " + half_move.failed;
    return result;
  };
  for (int32_t index = 0; index < half_move_limit; ++index) {
    HalfMove half_move{index};
    // As the run does: the side named by the index, which must be the side to move.
    const uint8_t side = index % 2 == 0 ? colour_white : colour_black;
    // A failure here is returned only after both decoders have run, at the first test of failed
    // below.
    half_move.check(fast.side_to_move == side, "the side to move is not the index's");
    // The run's one-pass plain half-move, tried on a copy first: when it
    // takes the half-move, its SAN and what it leaves must be the general
    // path's, with a weight of 0; when it declines, it must change nothing.
    Position plain = fast;
    uint64_t plain_occupied = occupied;
    uint16_t plain_cursor = fast_cursor;
    char plain_san[16];
    // Made afresh: the run refreshes it after every general half-move, and a
    // plain one must leave it as it was (checked below).
    const PawnSlotMemory pawns = pawn_slot_memory_of(fast);
    // The position, occupancy and cursor are copies, but fast_decoder is the live one, so anything
    // changed in it would reach decode_move below.
    const char* plain_end = play_slot_move(plain, side, plain_occupied, score, plain_cursor,
                                           fast_decoder, pawns, plain_san);
    if (plain_end == nullptr) {
      half_move.check(std::memcmp(&plain, &fast, sizeof plain) == 0 && plain_occupied == occupied &&
                          plain_cursor == fast_cursor,
                      "a declined plain half-move changed the state");
    }
    // The same half-move played without a SAN from its slot decoding, as
    // the -s run plays it: the plain pass's result, or (castling among
    // them) declined with nothing changed.
    Position unwritten = fast;
    uint64_t unwritten_occupied = occupied;
    uint16_t unwritten_cursor = fast_cursor;
    SlotMove named{};
    bool unwritten_played = false;
    if (decode_slot_move(score, unwritten_cursor, unwritten, side, fast_decoder, named)) {
      unwritten_played = play_decoded_slot_move(unwritten, side, unwritten_occupied, named);
    }
    if (unwritten_played) {
      // plain_end is tested first because after a decline the plain copy is still the old
      // position, and this path may not play what the plain pass refused.
      half_move.check(plain_end != nullptr && std::memcmp(&unwritten, &plain, sizeof plain) == 0 &&
                          unwritten_occupied == plain_occupied && unwritten_cursor == plain_cursor,
                      "the slot move played without a SAN differs from the plain pass");
    } else {
      // The cursor is left out here: decoding may already have advanced its copy before the play
      // was declined.
      half_move.check(std::memcmp(&unwritten, &fast, sizeof fast) == 0 &&
                          unwritten_occupied == occupied,
                      "a slot move declined without a SAN changed the state");
      // The mover is looked up on fast.board, which still holds the position before the move. The
      // mask keeps the index within 64 squares.
      half_move.check(plain_end == nullptr || (fast.board[named.move.from & 63] & type_bits) ==
                                                  type_king,
                      "a plain half-move other than castling was declined without a SAN");
    }
    Move fast_move{};
    reference::Move slow_move{};
    const bool fast_more = decode_move(score, fast_cursor, fast, side, fast_decoder, fast_move);
    const bool slow_more =
        reference::decode_move(score, slow_cursor, slow, slow_decoder, slow_move);
    half_move.check(fast_more == slow_more, "the decoders disagree on the score's end");
    half_move.check(fast_cursor == slow_cursor, "the decoders' cursors differ");
    half_move.check(fast_decoder.word_mode == slow_decoder.word_mode, "word modes differ");
    // Stop before the moves are used: cursors that differ would make everything after this differ
    // too.
    if (half_move.failed != nullptr) return disagree(half_move);
    // Both decoders report the end here, so the replay finishes without counting this half-move.
    if (!fast_more) return result;
    // Bytes are compared, so both Move types must keep the same layout.
    half_move.check(std::memcmp(&fast_move, &slow_move, sizeof fast_move) == 0, "Moves differ");
    if (half_move.failed != nullptr) return disagree(half_move);

    SanText fast_san{};
    reference::SanText slow_san{};
    // SAN depends on the position before the move, so all the texts are made ahead of apply_move.
    const std::string_view slow_text = reference::format_san(slow, slow_move, slow_san);
    half_move.check(format_san(fast, fast_move, fast_san) == slow_text, "format_san differs");
    char run_san[16];
    const char* run_san_end = write_san(fast, side, occupied, fast_move, run_san);
    half_move.check(
        std::string_view(run_san, static_cast<size_t>(run_san_end - run_san)) == slow_text,
        "the run's SAN differs");

    MoveReport fast_report{};
    reference::MoveReport slow_report{};
    // This moves fast and occupied on, so the plain copy can be compared with them only from here.
    // Both versions get the index narrowed the same way.
    const int32_t fast_weight = apply_move(fast, side, occupied, fast_move,
                                           static_cast<int16_t>(index), rules, fast_report);
    const int32_t slow_weight = reference::apply_move(slow, slow_move, static_cast<int16_t>(index),
                                                      slow_rules, slow_report);
    // Counted before the comparisons, so a half-move that fails one of them below is included.
    ++result.half_moves;
    half_move.check(fast_weight == slow_weight, "weights differ");
    half_move.check(std::string_view(fast_report.text, fast_report.length) ==
                        std::string_view(slow_report.text, slow_report.length),
                    "reports differ");
    half_move.check(fast_report.stop_run == slow_report.stop_run, "stop_run differs");
    if (half_move.failed != nullptr) return disagree(half_move);
    if (plain_end != nullptr) {
      ++result.plain_half_moves;
      half_move.check(fast_weight == 0 && fast_report.length == 0,
                      "a plain half-move is not sound");
      half_move.check(
          std::string_view(plain_san, static_cast<size_t>(plain_end - plain_san)) == slow_text,
          "the plain half-move's SAN differs");
      half_move.check(std::memcmp(&plain, &fast, sizeof plain) == 0 && plain_occupied == occupied &&
                          plain_cursor == fast_cursor,
                      "the plain half-move's result differs");
      // The run reuses one memory over consecutive plain half-moves, so it must still fit the
      // position they leave.
      const PawnSlotMemory after = pawn_slot_memory_of(plain);
      half_move.check(after.white_pawns_only == pawns.white_pawns_only &&
                          after.black_pawns_only == pawns.black_pawns_only,
                      "a plain half-move changed what the pawn slots hold");
    }
    if (half_move.failed != nullptr) return disagree(half_move);
    // A stopping half-move returns before the positions are compared and before its weight is
    // added.
    if (fast_report.stop_run) return result;
    half_move.check(std::memcmp(&fast, &slow, sizeof fast) == 0, "Positions differ");
    // A square missed while updating occupied shows up here, at the half-move that caused it, not
    // in some later move.
    half_move.check(occupied == occupancy_of(fast), "the kept occupancy is not the board's");
    half_move.check(fixed_slots_keep_their_types(fast), "a fixed slot changed its type");
    if (half_move.failed != nullptr) return disagree(half_move);
    errors += fast_weight;
    // With max_errors 10, a sum of 9 plays on and 10 ends the replay, which counts as agreement.
    if (errors >= rules.max_errors) return result;
  }
  return result;
}
