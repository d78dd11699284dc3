#include "game/standard_replay.h"

#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/process_exit.h"
#include "game/export_movetext.h"
#include "game/half_move_limit.h"
#include "replay/line_tables.h"
#include "replay/move_decoder.h"
#include "replay/move_legality.h"
#include "replay/piece_squares.h"
#include "replay/san_writer.h"
#include "replay/slot_move.h"
#include "rules/chess_rules.h"

namespace {

constexpr uint8_t no_mover = 16;

void print_move_report(StandardReplay& game) {
  print_report(game.reports, std::string_view(game.report.text, game.report.length));
}

// "12...Nxe5" or "3.e4", as the console's invalid-move line names a move.
void append_move_name(std::string& text, int32_t half_move_index, std::string_view san) {
  text += std::to_string(half_move_index / 2 + 1);
  text += half_move_index % 2 == 0 ? "." : "...";
  text += san;
}

// The piece letter and the squares of a move whose piece is not found, as
// the console's empty-source line gives them ("Na1-c2", "e2-e4").
std::string squares_of(const Move& move) {
  constexpr char letters[8] = {0, 0, 'N', 'B', 'R', 'Q', 'K', 'K'};
  std::string text;
  if (letters[move.piece & 7] != 0) text += letters[move.piece & 7];
  for (Square square : {move.from, move.to}) {
    if (square != move.from) text += '-';
    text += static_cast<char>('a' + file_of(square));
    text += static_cast<char>('1' + rank_of(square));
  }
  return text;
}

// The replay's decoding of the half-move at `cursor`: the one-byte slot
// codes of nearly every half-move the short way (`slot` then holds it, for
// the plain path that plays it), anything else in full.
bool decode_half_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                      uint8_t side, DecoderState& decoder, Move& move, SlotMove& slot,
                      bool& named) {
  named = decode_slot_move(score, cursor, position, side, decoder, slot);
  if (named) [[likely]] {
    move = slot.move;
  } else if (!decode_move(score, cursor, position, side, decoder, move)) {
    return false;
  }
  // Both give squares in range; said here, it spares every table lookup a mask.
  move.piece &= 7;
  move.from &= 63;
  move.to &= 63;
  return true;
}

// Prints the report of the move that ends the game and puts its comment;
// without ignore_errors the run ends here, with the comment in the .pgn.
void end_movetext_at(StandardReplay& game, ExportMovetext& movetext, std::string_view comment) {
  put_comment(movetext, comment);
  if (game.report.length > 0) print_move_report(game);
  if (game.report.stop_run) {
    commit_export_movetext(movetext);
    throw ProcessExit{1, {}, {}};
  }
}

// A move the full rules find wrong, reported on the console as the replay
// reports it when its own tests find it wrong too, else with the replay's
// invalid-move line; gives the errors it adds.
[[gnu::cold, gnu::noinline]] int32_t end_at_wrong_move(StandardReplay& game,
                                                       ExportMovetext& movetext, uint64_t occupied,
                                                       const Move& move, int32_t index,
                                                       uint8_t side, MoveFault fault) {
  const bool mover_found = (find_move_pieces(game.position, move) & 0xFF) != no_mover;
  const bool replay_legal = mover_found && is_move_legal(game.position, side, occupied, move);
  std::string comment = "Wrong move ";
  if (mover_found) {
    char san[16];
    const char* end = write_san(game.position, side, occupied, move, san);
    append_move_name(comment, index, std::string_view(san, static_cast<size_t>(end - san)));
  } else {
    append_move_name(comment, index, squares_of(move));
  }
  comment += ": ";
  comment += fault_reason(fault);

  int32_t errors_added = 1;
  if (replay_legal) {
    game.report.length = 0;
    report_invalid_move(game.position, move, static_cast<int16_t>(index), game.report);
    game.report.stop_run = !game.rules.ignore_errors;
  } else {
    // The replay's own report and errors. It may play the move, on a
    // position that this game no longer uses.
    uint64_t board = occupied;
    errors_added = apply_move(game.position, side, board, move, static_cast<int16_t>(index),
                              game.rules, game.report);
  }
  end_movetext_at(game, movetext, comment);
  return errors_added;
}

// A move the full rules take but the replay's own tests refuse, named by
// its standard SAN; gives the errors the replay adds.
[[gnu::cold, gnu::noinline]] int32_t end_at_refused_move(StandardReplay& game,
                                                         ExportMovetext& movetext,
                                                         std::string_view san, int32_t index,
                                                         int32_t errors_added) {
  std::string comment = "Wrong move ";
  append_move_name(comment, index, san);
  comment += ": the replay's own test refuses it";
  // White's move number stands before the comment (the SAN's text, written
  // after it in place, is in the comment now).
  if (index % 2 == 0) put_move_number_token(movetext, index);
  end_movetext_at(game, movetext, comment);
  return errors_added;
}

// Where the pieces of the start position stand.
const PieceSquares& start_piece_squares() {
  static const PieceSquares squares = [] {
    Position position;
    DecoderState decoder;
    setup_start_position(position, decoder);
    return piece_squares_of(position, occupancy_of(position));
  }();
  return squares;
}

// A king's move of two files, which the decoder gives for castling.
bool is_castling(const Move& move) { return is_castle_short(move) || is_castle_long(move); }

// The squares of the king and the rook after castling, which found them at
// home with the squares between them empty.
void follow_castling(PieceSquares& squares, uint8_t side, const Move& move) {
  const unsigned king = type_king | side;
  const unsigned rook = type_rook | side;
  move_piece_squares(squares, king, 0, move.from, move.to);
  if (is_castle_short(move)) {
    move_piece_squares(squares, rook, 0, move.from + 24u, move.from + 8u);  // h to f
  } else {
    move_piece_squares(squares, rook, 0, move.from - 32u, move.from - 8u);  // a to d
  }
}

// The squares of the pieces after a legal move that apply_move has played
// (`moved` and `target` the board bytes of its squares before): followed for
// an ordinary move, a capture, a promotion and castling, found anew from the
// board after en passant.
void follow_general_move(PieceSquares& squares, const Position& after, uint8_t side,
                         const Move& move, unsigned moved, unsigned target, uint64_t occupied) {
  if (is_castling(move)) {
    follow_castling(squares, side, move);
    return;
  }
  const bool en_passant =
      (moved & type_bits) == type_pawn && target == 0 && file_of(move.from) != file_of(move.to);
  if (en_passant) {
    squares = piece_squares_of(after, occupied);
    return;
  }
  // The piece that arrives is the mover, or what a pawn promotes to.
  const uint64_t to_bit = uint64_t{1} << (move.to & 63);
  squares.of[target & 15] &= ~to_bit;
  squares.of[moved & 15] &= ~(uint64_t{1} << (move.from & 63));
  squares.of[after.board[move.to] & 15] |= to_bit;
}

// Castling, judged by judge_move: when legal, played as the general path
// plays it and written "O-O" or "O-O-O", with a "+" when it checks (a mate
// is settled later, as after any plain half-move); else nothing changes and
// the end is nullptr. Kept out of the loop. (Its state comes by value, so
// that the loop's own never has its address taken.)
struct PlayedCastling {
  char* end;
  uint64_t occupied;
};
[[gnu::noinline]] PlayedCastling play_castling_if_legal(Position& position, uint8_t side,
                                                        uint64_t occupied, CastlingRights rights,
                                                        CheckState now, Move move,
                                                        PieceSquares& squares, char* san) {
  if (judge_move(position, side, occupied, rights, move, now, squares) != MoveFault::none) {
    return {nullptr, occupied};
  }
  occupied = play_castling_on_board(position, side, occupied, move);
  follow_castling(squares, side, move);
  char* at = san;
  *at++ = 'O', *at++ = '-', *at++ = 'O';
  if (is_castle_long(move)) *at++ = '-', *at++ = 'O';
  if (check_state(position, other_side(side), occupied, move, squares) != CheckState::none) {
    *at++ = '+';
  }
  return {at, occupied};
}

// What the half-moves' loop keeps in registers, handed to a general
// half-move and back: a copy, so that the loop's own are never in memory.
struct StandardPoint {
  uint16_t cursor;
  uint64_t occupied;
  CheckState now;
  CastlingRights rights;
  PawnSlotMemory pawns;
  int32_t error_count;
};

// Whether a check given by a plain half-move is mate is left open until it
// matters: a legal reply, which the next half-move judged in check shows,
// proves it is not, and leaves its "+" as it stands. Settled here when the
// game ends after it or a general half-move follows, while that "+" still
// ends the movetext: `now` becomes exact, and a mate's "+" becomes "#".
// `side` is the side to move. (A check a general half-move has judged,
// mate or not, comes out the same.)
void settle_check(const Position& position, uint8_t side, uint64_t occupied,
                  const PieceSquares& squares, CheckState& now, ExportMovetext& movetext) {
  if (now == CheckState::check && movetext.text.at[-1] == '+') {
    now = check_or_mate(position, side, occupied, squares);
    if (now == CheckState::mate) movetext.text.at[-1] = '#';
  }
}

// A half-move that the plain path does not play (castling that is not
// legal, a move in check that another piece of its type might make, a
// promotion, en passant, any code but a slot's, a wrong move), judged in
// full, written and played the general way. False when the game ends there.
// Kept apart, so that the plain half-moves' loop has the registers and the
// instruction cache to itself.
[[gnu::noinline, gnu::flatten]] bool play_general_half_move(StandardReplay& game,
                                                            PieceSquares& squares,
                                                            ExportMovetext& movetext,
                                                            StandardPoint& point, int32_t index,
                                                            uint8_t side) {
  Position& position = game.position;
  const std::span<const uint8_t> score(game.score.bytes, game.score.length);
  uint16_t& cursor = point.cursor;
  uint64_t& occupied = point.occupied;
  CheckState& now = point.now;
  CastlingRights& rights = point.rights;
  PawnSlotMemory& pawns = point.pawns;
  int32_t& error_count = point.error_count;
  // First, so that a mate's mark is in the movetext whatever follows.
  settle_check(position, side, occupied, squares, now, movetext);
  Move move;
  SlotMove slot;
  bool named = false;
  if (!decode_half_move(score, cursor, position, side, game.decoder, move, slot, named)) {
    return false;
  }
  const MoveFault fault = judge_move(position, side, occupied, rights, move, now, squares);
  if (fault != MoveFault::none) [[unlikely]] {
    error_count += end_at_wrong_move(game, movetext, occupied, move, index, side, fault);
    return false;
  }
  char* const san =
      side == colour_white ? numbered_move_place(movetext, index) : token_place(movetext);
  char* end = write_standard_san(position, side, occupied, move, san);
  // A legal chess move passes the replay's own tests as well (the piece
  // moves so over a free path, and leaves no line it shields), so it plays
  // with no report and no error. A slot move (one in check that a rival
  // might make) is played by the replay's plain path, which tests it and
  // plays it as apply_move would; any other move (castling given in word
  // mode among them), and a slot move that the plain path leaves, by
  // apply_move. Should the replay ever refuse a move, its report ends the
  // game as a wrong move's does.
  int32_t errors_added = 0;
  if (!named || !play_decoded_slot_move(position, side, occupied, slot, &squares)) [[unlikely]] {
    const unsigned moved = position.board[move.from];
    const unsigned target = position.board[move.to];
    errors_added = apply_move(position, side, occupied, move, static_cast<int16_t>(index),
                              game.rules, game.report);
    pawns = pawn_slot_memory_of(position);
    follow_general_move(squares, position, side, move, moved, target, occupied);
  }
  if (errors_added != 0) [[unlikely]] {
    // The SAN, still past the movetext's end, is copied into the comment
    // before the comment is written over it.
    error_count += end_at_refused_move(game, movetext, std::string_view(san, end - san), index,
                                       errors_added);
    return false;
  }
  if (rights.bits != 0) update_castling_rights(rights, move);  // none left in most of a game
  now = check_state(position, other_side(side), occupied, move, squares);
  const std::string_view suffix = check_suffix_of(now);
  std::memcpy(end, suffix.data(), 1);  // "" leaves a byte that the token's length drops
  end += suffix.size();
  end_token_in_place(movetext, end);
  return true;
}

}  // namespace

[[gnu::flatten]] int32_t replay_standard_game(StandardReplay& game) {
  Position& position = game.position;
  setup_start_position(position, game.decoder);
  CastlingRights rights;
  const std::span<const uint8_t> score(game.score.bytes, game.score.length);
  const int32_t half_move_limit = half_move_limit_of(game.header, game.rules);
  ExportMovetext movetext = reserve_export_movetext(game.pgn);
  uint16_t cursor = 0;
  uint64_t occupied = occupancy_of(position);
  int32_t error_count = 0;
  // Whether the side to move is in check, from the move before (none before
  // the first): judge_move then looks only where the move can open a line.
  CheckState now = CheckState::none;
  // Whether the side's pawn slots all hold pawns, for the plain path's
  // disambiguation; only a move played by apply_move can change it.
  PawnSlotMemory pawns = pawn_slot_memory_of(position);
  // Where each kind of piece stands, for the tests of a king's step and the
  // mate search; only a move played by apply_move is not followed move by move.
  PieceSquares squares = start_piece_squares();
  // The half-move at `index`, played by `side`; false when the game ends there.
  const auto play_half_move = [&](int32_t index, uint8_t side) {
    // Out of check, a slot move other than castling is decoded, tested by
    // the rules of chess and played by the replay's plain path, which writes
    // it as the standard writes it: its rivals are the pieces of the type
    // with a free path that shield no line to their king, and its "+" marks
    // exactly the direct and discovered checks such a move gives. Only a
    // mate needs a closer look, and a king's step the test of its target.
    // In check, a slot move is played the same way once judged legal, unless
    // another piece of its type might make it (that rival must end the
    // check too, which the general path judges). Castling, once judged
    // legal, is played out of line as the general path plays it.
    {
      const bool in_check = now != CheckState::none;
      uint16_t next = cursor;
      SlotMove slot;
      const bool named = decode_slot_move(score, next, position, side, game.decoder, slot);
      if (named && ((!in_check && (slot.pawn_code || slot.slot != 0)) ||
                    (!is_castling(slot.move) &&
                     judge_move(position, side, occupied, rights, slot.move, now, squares) ==
                         MoveFault::none))) {
        char* const san =
            side == colour_white ? numbered_move_place(movetext, index) : token_place(movetext);
        char* const end = play_decoded_slot_move_by_chess_rules(position, side, occupied, slot,
                                                                pawns, san, squares, in_check);
        if (end != nullptr) [[likely]] {
          cursor = next;
          // A plain pawn move neither leaves nor reaches a home square of
          // rank 1 or 8; any other move updates the rights with no branch.
          if (!slot.pawn_code) update_castling_rights(rights, slot.move);
          now = CheckState::none;
          if (end[-1] == '+') [[unlikely]] {
            now = CheckState::check;  // or mate: settled when it matters
          }
          end_token_in_place(movetext, end);
          return true;
        }
      } else if (named && slot.slot == 0 && is_castling(slot.move)) [[unlikely]] {
        // The king's code, which castling always is.
        char* const san =
            side == colour_white ? numbered_move_place(movetext, index) : token_place(movetext);
        const PlayedCastling castling = play_castling_if_legal(position, side, occupied, rights,
                                                               now, slot.move, squares, san);
        if (castling.end != nullptr) {
          cursor = next;
          occupied = castling.occupied;
          update_castling_rights(rights, slot.move);
          now = castling.end[-1] == '+' ? CheckState::check : CheckState::none;
          end_token_in_place(movetext, castling.end);
          return true;
        }
      }
    }
    // Any other half-move, and one the plain path leaves (having changed
    // nothing), is judged in full first, out of line.
    StandardPoint point{cursor, occupied, now, rights, pawns, error_count};
    const bool played = play_general_half_move(game, squares, movetext, point, index, side);
    cursor = point.cursor;
    occupied = point.occupied;
    now = point.now;
    rights = point.rights;
    pawns = point.pawns;
    error_count = point.error_count;
    return played;
  };
  // White moves at even indexes and Black at odd ones; taken in pairs, each
  // half is compiled for its own side.
  const int32_t white_moves = (half_move_limit + 1) / 2;
  const int32_t black_moves = half_move_limit / 2;
  for (int32_t pair = 0; pair < white_moves; ++pair) {
    if (!play_half_move(2 * pair, colour_white)) break;
    if (pair >= black_moves || !play_half_move(2 * pair + 1, colour_black)) break;
  }
  // A game cut short by its half-move limit may end in a check still open.
  settle_check(position, position.side_to_move, occupied, squares, now, movetext);
  finish_export_movetext(movetext, game.header.result);
  return error_count;
}
