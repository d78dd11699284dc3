// The start state every game is replayed from.
#include "replay/position.h"

namespace {

// Back-rank pieces by file, and the piece and file of each of the first eight slots.
constexpr uint8_t back_rank[8] = {type_rook, type_knight, type_bishop, type_queen,
                                  type_king, type_bishop, type_knight, type_rook};
constexpr uint8_t start_slot_type[8] = {type_king,   type_queen,  type_rook,   type_rook,
                                        type_bishop, type_bishop, type_knight, type_knight};
constexpr uint8_t start_slot_file[8] = {4, 3, 0, 7, 2, 5, 1, 6};

constexpr void setup_side(Position& position, uint8_t side) {
  const int home_rank = side == colour_white ? 0 : 7;
  const int pawn_rank = side == colour_white ? 1 : 6;
  PieceEntry* pieces = side == colour_white ? position.white_pieces : position.black_pieces;
  for (int file = 0; file < 8; ++file) {
    position.board[file * 8 + home_rank] = static_cast<uint8_t>(back_rank[file] + side);
    position.board[file * 8 + pawn_rank] = static_cast<uint8_t>(type_pawn + side);
  }
  for (int slot = 0; slot < 8; ++slot) {
    pieces[slot] = {start_slot_type[slot],
                    static_cast<uint8_t>(start_slot_file[slot] * 8 + home_rank)};
    pieces[slot + 8] = {type_pawn, static_cast<uint8_t>(slot * 8 + pawn_rank)};
  }
}

// Made once, when the program is compiled; every game starts from a copy.
constexpr Position make_start_position() {
  Position position{};
  setup_side(position, colour_white);
  setup_side(position, colour_black);
  position.side_to_move = colour_white;
  return position;
}
constexpr Position start_position = make_start_position();

}  // namespace

void setup_start_position(Position& position, DecoderState& decoder) {
  position = start_position;
  decoder.word_mode = false;
}
