// Playing a Move on the board and the piece lists. The slot rules here keep the
// lists in the order the move codes assume: a promoted pawn keeps its slot, a
// captured entry keeps its square, and an arriving piece hands itself over to a
// lower slot of its type that was captured on the arrival square.
#include "replay/move_application.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "replay/line_tables.h"
#include "replay/move_legality.h"
#include "replay/san_writer.h"
#include "replay/slot_search.h"

namespace {

constexpr int no_mover = 16;
// Letters of the empty-source line, by Move::piece; 0 really is a zero byte there.
constexpr char source_letters[8] = {'\0', ' ', 'N', 'B', 'R', 'Q', 'K', 'K'};
constexpr uint8_t captured_pawn = captured_mark | type_pawn;

// Appends to the report, never past its buffer.
struct ReportWriter {
  MoveReport& report;
  void put(char c) {
    if (report.length < sizeof report.text) report.text[report.length++] = c;
  }
  void put(std::string_view text) {
    for (char c : text) put(c);
  }
  void put_square(Square square) {
    put(static_cast<char>('a' + file_of(square & 63)));
    put(static_cast<char>('1' + rank_of(square & 63)));
  }
};

void toggle_captured(PieceEntry& entry) { entry.code ^= captured_mark; }

// Board writes that keep the caller's occupancy bitboard in step, so it need
// not be read back from the board bytes just written.
struct BoardWriter {
  Position& position;
  uint64_t& occupied;
  // Any square; one off the board (which a damaged move can name) is not written.
  void put(int square, uint8_t piece) {
    if (on_board(square)) put_on_board(static_cast<Square>(square), piece);
  }
  // A Move's own squares, which are always on the board.
  void put_on_board(Square square, uint8_t piece) {
    square &= 63;
    position.board[square] = piece;
    const uint64_t bit = uint64_t{1} << square;
    occupied = piece != 0 ? occupied | bit : occupied & ~bit;
  }
  void clear_on_board(Square square) {
    square &= 63;
    position.board[square] = 0;
    occupied &= ~(uint64_t{1} << square);
  }
};

[[gnu::cold, gnu::noinline]] void report_empty_source(Move move, MoveReport& report) {
  ReportWriter writer{report};
  writer.put("The source square is empty -");
  writer.put(move.piece < 8 ? source_letters[move.piece] : '?');
  writer.put_square(move.from);
  writer.put('-');
  writer.put_square(move.to);
  writer.put('\n');
}

// An arriving piece takes over the lowest slot of its type recorded on the arrival
// square (normally one captured there); its own slot becomes the captured entry.
void hand_over_on_arrival(PieceEntry* pieces, int mover, Square to) {
  if (mover < first_pawn_slot) {
    // Below a fixed slot, only the first of its pair can share its type.
    const PieceEntry& partner = pieces[mover - 1];
    if ((mover & 1) != 0 && partner.square == to &&
        (partner.code & type_bits) == pieces[mover].code) {
      toggle_captured(pieces[mover]);
      toggle_captured(pieces[mover - 1]);
    }
    return;
  }
  // Slots 1 .. mover - 1 whose type is the mover's whole code, on the arrival
  // square. A mover carrying the captured mark matches no type; a pawn's type
  // only pawn slots hold.
  const uint32_t lower_slots = ((1u << mover) - 1) & ~1u;
  const uint8_t code = pieces[mover].code;
  const uint32_t bits = (code == type_pawn ? pawn_slots_of_code_on_square(pieces, to, code)
                                           : slots_of_code_on_square(pieces, to, code)) &
                        lower_slots;
  if (bits == 0) return;
  toggle_captured(pieces[mover]);
  toggle_captured(pieces[first_slot_or_0(bits)]);
}

// After an en-passant capture: the lowest pawn slot captured on the square of the
// pawn taken becomes the arriving pawn, and the arriving slot is left there captured.
[[gnu::noinline]] void hand_over_en_passant(PieceEntry* pieces, int mover, Square to,
                                            int taken_square) {
  for (int d = 8; d < mover; ++d) {
    if (pieces[d].square != taken_square || pieces[d].code != captured_pawn) continue;
    pieces[mover] = {captured_pawn, static_cast<uint8_t>(taken_square)};
    toggle_captured(pieces[d]);
    pieces[d].square = to;
    for (int j = 8; j < d; ++j) {
      if (pieces[j].square == to && (pieces[j].code & type_bits) == type_pawn) {
        pieces[j].code = type_pawn;
        toggle_captured(pieces[d]);
      }
    }
    for (int j = d + 1; j < mover; ++j) {
      if (pieces[j].square == to && pieces[j].code == type_pawn) toggle_captured(pieces[j]);
    }
  }
}

// The rook's half of castling; the corner square can lie off the board after a
// damaged king move, and then only that write is dropped.
void move_castling_rook(BoardWriter board, const Move& move, uint8_t colour) {
  PieceEntry* pieces = pieces_of(board.position, colour);
  const uint8_t rook = static_cast<uint8_t>(colour + type_rook);
  if (is_castle_short(move)) {
    board.put(move.to + 8, 0);
    board.put(move.from + 8, rook);
    pieces[3].square = colour == colour_white ? 40 : 47;  // f1 / f8
  }
  if (is_castle_long(move)) {
    board.put(move.to - 16, 0);
    board.put(move.from - 8, rook);
    pieces[2].square = colour == colour_white ? 24 : 31;  // d1 / d8
  }
}

// The pawn's part of a move: the two-square step memory, promotion, en passant.
void finish_pawn_move(BoardWriter board, const Move& move, int mover, uint8_t colour,
                      uint8_t target_before, PieceEntry* mover_list) {
  Position& position = board.position;
  const int c = colour == colour_white ? 0 : 1;
  const int direction = side_direction(colour);
  uint8_t& opponent_step = position.double_step_pawn[1 - c];
  if (move.to == move.from + 2 * direction) {
    position.double_step_pawn[c] = static_cast<uint8_t>(mover);
    opponent_step = 0;
    return;
  }
  // Promotion is judged on the from-square alone.
  const int next_rank = rank_of(move.from) + direction;
  if (next_rank == 7) position.white_pieces[mover].code = move.piece;
  if (next_rank == 0) position.black_pieces[mover].code = move.piece;

  if (target_before != 0 || move.to == move.from + direction) {
    opponent_step = 0;
    return;
  }
  // Any other pawn move onto an empty square takes en passant.
  const int taken_square = move.to - direction;
  board.put(taken_square, 0);
  if (opponent_step < 16) toggle_captured(pieces_of(position, other_side(colour))[opponent_step]);
  opponent_step = 0;
  if (mover > 8) hand_over_en_passant(mover_list, mover, move.to, taken_square);
}

// What the move application found out about a move before playing it.
struct PlayedMove {
  Move move;
  int mover;
  int captured;
  uint8_t moving;         // the board byte on the from-square
  uint8_t target_before;  // the board byte on the target
};

// The board and list writes of a move whose piece is of `colour` on the board.
void play_on_board(BoardWriter board, const PlayedMove& played, uint8_t colour,
                   PieceEntry* mover_list) {
  Position& position = board.position;
  const Move& move = played.move;
  board.clear_on_board(move.from);
  board.put_on_board(move.to, static_cast<uint8_t>(move.piece + colour));
  pieces_of(position, colour)[played.mover].square = move.to;
  if (played.captured != 0) {
    toggle_captured(pieces_of(position, other_side(colour))[played.captured]);
  }
  if (played.mover > 2) hand_over_on_arrival(mover_list, played.mover, move.to);
  if ((move.piece & type_bits) == type_king) move_castling_rook(board, move, colour);

  if ((played.moving & type_bits) != type_pawn) {
    position.double_step_pawn[colour == colour_white ? 1 : 0] = 0;
    return;
  }
  finish_pawn_move(board, move, played.mover, colour, played.target_before, mover_list);
}

// The lowest slot on the from-square whose type is the Move's piece, or any
// uncaptured pawn there. The fixed slots of the type come first and are
// looked at directly; only when none stands there are the pawn slots searched.
int find_mover(const PieceEntry* list, const Move& move) {
  const FixedSlots fixed = fixed_slots_of(move.piece);
  if (fixed.count > 0 && list[fixed.first].square == move.from) return fixed.first;
  if (fixed.count > 1 && list[fixed.first + 1].square == move.from) return fixed.first + 1;
  static_assert(no_mover == 16);
  return first_slot_or_16(mover_slots(list, move.from, move.piece));
}

// The mover's slot (`no_mover` when none) and the opponent's slot captured on
// the target (0 when none).
struct MovePieces {
  int mover;
  int captured;
};
MovePieces find_pieces_of_side(const Position& position, uint8_t side, const Move& move) {
  const PieceEntry* mover_list = pieces_of(position, side);
  const PieceEntry* opponent_list = pieces_of(position, other_side(side));
  // A whole code of 1 is an uncaptured pawn: how a promotion, whose Move carries
  // the new type, finds its pawn. The type test ignores the captured mark.
  return {find_mover(mover_list, move),
          first_slot_or_0(uncaptured_on_square(opponent_list, move.to))};
}

}  // namespace

uint16_t find_move_pieces(const Position& position, const Move& move) {
  const MovePieces pieces = find_pieces_of_side(position, position.side_to_move, move);
  return static_cast<uint16_t>(pieces.mover | (pieces.captured << 8));
}

int32_t apply_move(Position& position, const Move& move, int16_t half_move_index,
                   const ReplayRules& rules, MoveReport& report) {
  uint64_t occupied = occupancy_of(position);
  return apply_move(position, occupied, move, half_move_index, rules, report);
}

int32_t apply_move(Position& position, uint64_t& occupied, const Move& move,
                   int16_t half_move_index, const ReplayRules& rules, MoveReport& report) {
  return apply_move(position, position.side_to_move, occupied, move, half_move_index, rules,
                    report);
}

int32_t apply_move(Position& position, uint8_t side, uint64_t& occupied, const Move& move,
                   int16_t half_move_index, const ReplayRules& rules, MoveReport& report) {
  report.length = 0;
  report.stop_run = false;
  const auto [mover, captured] = find_pieces_of_side(position, side, move);

  if (mover == no_mover) {
    report_empty_source(move, report);
    report.stop_run = !rules.ignore_errors;
    // Never 0, so the game is counted with an error even under a limit of 0 or less.
    return rules.max_errors >= 1 ? rules.max_errors : 1;
  }

  const uint8_t target_before = piece_at(position, move.to);
  PieceEntry* mover_list = pieces_of(position, side);
  int32_t errors_added = 0;
  if (!is_move_legal(position, side, occupied, move)) {
    errors_added = 1;
    report_invalid_move(position, move, half_move_index, report);
    if (!rules.ignore_errors) {
      report.stop_run = true;
      return errors_added;
    }
  }

  // Colour and type come from the board, which may disagree with the side to move
  // after a damaged score.
  const uint8_t moving = piece_at(position, move.from);
  const uint8_t colour = moving & colour_black;
  position.side_to_move ^= colour_black;
  const PlayedMove played{move, mover, captured, moving, target_before};
  BoardWriter board{position, occupied};
  // Nearly always the colour is the side's, which the caller may know.
  if (colour == side) {
    play_on_board(board, played, side, mover_list);
  } else {
    play_on_board(board, played, colour, mover_list);
  }
  return errors_added;
}

[[gnu::cold, gnu::noinline]] void report_invalid_move(const Position& position, Move move,
                                                      int16_t half_move_index, MoveReport& report) {
  char number[32];
  const int written =
      std::snprintf(number, sizeof number, "Invalid move - %d.", half_move_index / 2 + 1);
  ReportWriter writer{report};
  writer.put(std::string_view(number, std::clamp<size_t>(written, 0, sizeof number - 1)));
  if (half_move_index % 2 != 0) writer.put("..");
  SanText san;
  writer.put(format_san(position, move, san));
  writer.put('\n');
}
