// The export format's moves from arbitrary score bytes, as a strict PGN
// reader would take them: each half-move is replayed as the -s run replays
// it until the first wrong one, and at every legal move the whole set of
// legal moves is found as a move generator finds it: each piece's own moves
// by its way of moving, walked square by square here, then the legality
// test. The move played must be among them, its SAN must name it and no
// other, and its check mark must say what the position after it holds: "#"
// when the side to move is in check with no legal move, "+" when only in
// check. The forms of judge_move and check_state that the -s run calls, told
// the check state and the move played, must give what the plain ones give;
// and out of check a slot move that is_legal_once_played_plainly takes and
// the replay's plain path plays must be one the plain judge_move finds legal,
// as must one the plain path plays with its chess tests, whose SAN and
// position must then be those above.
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

// Steps as (file, rank) offsets.
struct Step {
  int8_t file;
  int8_t rank;
};
constexpr Step knight_steps[] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                 {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
// The king's neighbours, then the two-file steps of castling.
constexpr Step king_steps[] = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                               {-1, -1}, {0, -1}, {1, -1}, {2, 0},  {-2, 0}};
constexpr Step rook_lines[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr Step bishop_lines[] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Every target the piece on `from` reaches by its own way of moving, before
// the legality test: a superset of its legal moves. A pawn's moves onto the
// last rank are given as every type, so that promotions and their faults are
// among them.
void add_piece_moves(const Position& position, uint8_t from, std::vector<Move>& out) {
  const uint8_t piece = position.board[from];
  const uint8_t type = piece & type_bits;
  const int file = from / 8, rank = from % 8;
  auto add = [&](int to_file, int to_rank, uint8_t as) {
    if (on_board(to_file, to_rank))
      out.push_back({as, from, static_cast<uint8_t>(to_file * 8 + to_rank)});
  };
  auto add_steps = [&](std::span<const Step> steps) {
    for (const Step step : steps) add(file + step.file, rank + step.rank, type);
  };
  auto add_lines = [&](std::span<const Step> lines) {
    for (const Step line : lines) {
      for (int f = file + line.file, r = rank + line.rank; on_board(f, r);
           f += line.file, r += line.rank) {
        add(f, r, type);
        if (position.board[f * 8 + r] != 0) break;  // the first piece in the way ends the line
      }
    }
  };
  switch (type) {
    case type_pawn: {
      const int forward = (piece & colour_black) ? -1 : 1;
      const Step pawn_steps[] = {{0, static_cast<int8_t>(forward)},
                                 {0, static_cast<int8_t>(2 * forward)},
                                 {1, static_cast<int8_t>(forward)},
                                 {-1, static_cast<int8_t>(forward)}};
      const int last_rank = (piece & colour_black) ? 0 : 7;
      for (const Step step : pawn_steps) {
        if (rank + step.rank != last_rank) {
          add(file + step.file, rank + step.rank, type_pawn);
          continue;
        }
        for (uint8_t as = type_pawn; as <= type_king; ++as)
          add(file + step.file, rank + step.rank, as);
      }
      break;
    }
    case type_knight:
      add_steps(knight_steps);
      break;
    case type_king:
      add_steps(king_steps);
      break;
    case type_bishop:
      add_lines(bishop_lines);
      break;
    case type_rook:
      add_lines(rook_lines);
      break;
    case type_queen:
      add_lines(rook_lines);
      add_lines(bishop_lines);
      break;
    default:
      break;
  }
}

// Every legal move of `side` in the position: each piece's own moves, kept
// when judge_move finds them legal.
std::vector<LegalMove> legal_moves(const Position& position, uint8_t side,
                                   const CastlingRights& rights) {
  std::vector<Move> candidates;
  for (uint8_t from = 0; from < 64; ++from) {
    const uint8_t piece = position.board[from];
    if (piece != 0 && (piece & colour_black) == side) add_piece_moves(position, from, candidates);
  }
  std::vector<LegalMove> moves;
  const uint64_t occupied = occupancy_of(position);
  for (const Move& move : candidates) {
    if (judge_move(position, side, occupied, rights, move) != MoveFault::none) continue;
    char san[16];
    const char* end = write_standard_san(position, side, occupied, move, san);
    moves.push_back({move, std::string(san, static_cast<size_t>(end - san))});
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
  // The legal moves of the side to move, found after the move before.
  std::vector<LegalMove> moves = legal_moves(position, colour_white, rights);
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
    const bool slot_named =
        decode_slot_move(score, slot_cursor, position, side, decoder_before, slot);
    const bool named = now == CheckState::none && slot_named;
    if (named && is_legal_once_played_plainly(position, side, move)) {
      Position played = position;
      uint64_t played_occupied = occupied;
      if (play_decoded_slot_move(played, side, played_occupied, slot) && fault != MoveFault::none) {
        __builtin_trap();
      }
    }
    // As the -s run plays a slot move (castling aside; out of check a king's
    // step once judged legal, in check any move once judged legal): with the
    // chess tests inside the plain path, which then writes the SAN with "+"
    // for any check.
    Position one_pass = position;
    uint64_t one_pass_occupied = occupied;
    char one_pass_san[16];
    const char* one_pass_end = nullptr;
    const bool in_check_now = now != CheckState::none;
    if (slot_named && !is_castle_short(slot.move) && !is_castle_long(slot.move) &&
        (in_check_now ? fault == MoveFault::none
                      : slot.pawn_code || slot.slot != 0 || fault == MoveFault::none)) {
      PieceSquares squares = piece_squares_of(position, occupied);
      one_pass_end = play_decoded_slot_move_by_chess_rules(one_pass, side, one_pass_occupied, slot,
                                                           pawn_slot_memory_of(position),
                                                           one_pass_san, squares, in_check_now);
      if (one_pass_end != nullptr && fault != MoveFault::none) __builtin_trap();
      // The pieces' squares follow the move played.
      if (one_pass_end != nullptr && squares != piece_squares_of(one_pass, one_pass_occupied)) {
        __builtin_trap();
      }
    }
    if (fault != MoveFault::none) break;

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
    // Told the move played, check_state looks only at what the move changed;
    // given the pieces' squares, at the pieces that can check.
    if (check_state(position, next, occupied, move) != state) __builtin_trap();
    const PieceSquares squares_after = piece_squares_of(position, occupied);
    if (check_state(position, next, occupied, move, squares_after) != state) __builtin_trap();
    if (state != CheckState::none &&
        check_or_mate(position, next, occupied, squares_after) != state) {
      __builtin_trap();
    }
    if (one_pass_end != nullptr &&
        (std::string_view(one_pass_san, static_cast<size_t>(one_pass_end - one_pass_san)) !=
             san + (state == CheckState::none ? "" : "+") ||
         std::memcmp(&one_pass, &position, sizeof position) != 0 ||
         one_pass_occupied != occupied)) {
      __builtin_trap();
    }
    now = state;
    moves = legal_moves(position, next, rights);
    const bool in_check = attacked_by(position, king_square(position, next), side);
    if ((state != CheckState::none) != in_check) __builtin_trap();
    if ((state == CheckState::mate) != (in_check && moves.empty())) __builtin_trap();
    if (moves.empty()) break;  // mate or stalemate: the game is over
  }
  return 0;
}
