// The export format's moves from arbitrary score bytes, as a strict PGN
// reader would take them: each half-move is replayed as the -s run replays
// it until the first wrong one, and at every legal move the whole set of
// legal moves is found by trying every from-square, to-square and piece.
// The move played must be among them, its SAN must name it and no other,
// and its check mark must say what the position after it holds: "#" when
// the side to move is in check with no legal move, "+" when only in check.
// The forms of judge_move and check_state that the -s run calls, told the
// check state and the move played, must give what the plain ones give; and
// out of check a slot move that is_legal_once_played_plainly takes and the
// replay's plain path plays must be one the plain judge_move finds legal.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "replay/line_tables.h"
#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/slot_move.h"
#include "rules/chess_rules.h"

namespace {

struct LegalMove {
  Move move;
  std::string san;  // without the check mark
};

// Every legal move of `side` in the position, found the slow way.
std::vector<LegalMove> legal_moves(const Position& position, uint8_t side,
                                   const CastlingRights& rights) {
  std::vector<LegalMove> moves;
  const uint64_t occupied = occupancy_of(position);
  for (uint8_t from = 0; from < 64; ++from) {
    const uint8_t piece = position.board[from];
    if (piece == 0 || (piece & colour_black) != side) continue;
    for (uint8_t to = 0; to < 64; ++to) {
      for (uint8_t type = type_pawn; type <= type_king; ++type) {
        const Move move{type, from, to};
        if (judge_move(position, side, occupied, rights, move) != MoveFault::none) continue;
        char san[16];
        const char* end = write_standard_san(position, side, occupied, move, san);
        moves.push_back({move, std::string(san, static_cast<size_t>(end - san))});
      }
    }
  }
  return moves;
}

// Whether a piece of `side` attacks `target`, walked square by square.
bool attacked_by(const Position& position, int target, uint8_t side) {
  const int tf = target / 8, tr = target % 8;
  for (int square = 0; square < 64; ++square) {
    const uint8_t piece = position.board[square];
    if (piece == 0 || (piece & colour_black) != side) continue;
    const int df = tf - square / 8, dr = tr - square % 8;
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (piece & type_bits) {
      case type_pawn:
        if (adf == 1 && dr == (side == colour_white ? 1 : -1)) return true;
        break;
      case type_knight:
        if (adf * adr == 2) return true;
        break;
      case type_king:
        if (adf <= 1 && adr <= 1 && adf + adr > 0) return true;
        break;
      default: {
        const int type = piece & type_bits;
        const bool straight = (df == 0) != (dr == 0);
        const bool diagonal = adf == adr && adf > 0;
        if (!((straight && type != type_bishop) || (diagonal && type != type_rook))) break;
        const int step_f = (df > 0) - (df < 0), step_r = (dr > 0) - (dr < 0);
        bool free = true;
        for (int f = square / 8 + step_f, r = square % 8 + step_r; f != tf || r != tr;
             f += step_f, r += step_r) {
          if (position.board[f * 8 + r] != 0) free = false;
        }
        if (free) return true;
      }
    }
  }
  return false;
}

bool same_move(const Move& a, const Move& b) {
  return a.piece == b.piece && a.from == b.from && a.to == b.to;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t score_size = size > 4096 ? 4096 : size;
  if (score_size == 0) return 0;
  std::vector<uint8_t> bytes(data, data + score_size);
  const std::span<const uint8_t> score(bytes);

  Position position{};
  DecoderState decoder;
  setup_start_position(position, decoder);
  CastlingRights rights;
  MoveReport report{};
  const ReplayRules replay_rules{true, 10};
  uint16_t cursor = 0;
  // The check state after the move before, as the -s run hands it to
  // judge_move (none before the first move).
  CheckState now = CheckState::none;
  for (int32_t index = 0; index < 4097; ++index) {
    const uint8_t side = index % 2 == 0 ? colour_white : colour_black;
    Move move{};
    const uint16_t move_start = cursor;
    const DecoderState decoder_before = decoder;
    if (!decode_move(score, cursor, position, side, decoder, move)) break;
    move = {static_cast<uint8_t>(move.piece & 7), static_cast<uint8_t>(move.from & 63),
            static_cast<uint8_t>(move.to & 63)};
    uint64_t occupied = occupancy_of(position);
    const MoveFault fault = judge_move(position, side, occupied, rights, move);
    // Told the check state, judge_move looks only where the move can open a
    // line; its verdict must not change.
    if (judge_move(position, side, occupied, rights, move, now) != fault) __builtin_trap();
    // Judged by the replay's plain path: only when that pass plays the move.
    uint16_t slot_cursor = move_start;
    SlotMove slot;
    if (now == CheckState::none &&
        decode_slot_move(score, slot_cursor, position, side, decoder_before, slot) &&
        is_legal_once_played_plainly(position, side, move)) {
      Position played = position;
      uint64_t played_occupied = occupied;
      if (play_decoded_slot_move(played, side, played_occupied, slot) && fault != MoveFault::none) {
        __builtin_trap();
      }
    }
    if (fault != MoveFault::none) break;

    const std::vector<LegalMove> moves = legal_moves(position, side, rights);
    std::string san;
    for (const LegalMove& legal : moves) {
      if (same_move(legal.move, move)) san = legal.san;
    }
    if (san.empty()) __builtin_trap();  // judged legal, so it must be found
    for (const LegalMove& legal : moves) {
      if (legal.san == san && !same_move(legal.move, move)) __builtin_trap();  // ambiguous
    }

    if (apply_move(position, side, occupied, move, static_cast<int16_t>(index), replay_rules,
                   report) != 0) {
      __builtin_trap();  // a legal chess move the replay's own tests refuse
    }
    update_castling_rights(rights, move);
    const uint8_t next = other_side(side);
    const CheckState state = check_state(position, next, occupied);
    // Told the move played, check_state looks only at what the move changed.
    if (check_state(position, next, occupied, move) != state) __builtin_trap();
    now = state;
    const std::vector<LegalMove> replies = legal_moves(position, next, rights);
    const bool in_check = attacked_by(position, king_square(position, next), side);
    if ((state != CheckState::none) != in_check) __builtin_trap();
    if ((state == CheckState::mate) != (in_check && replies.empty())) __builtin_trap();
    if (replies.empty()) break;  // mate or stalemate: the game is over
  }
  return 0;
}
