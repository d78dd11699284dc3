// Chooses, for each move, the shortest byte codes that the decoder turns back
// into exactly that Move on the current position; a move no byte code can name
// goes into word mode. Every choice is checked by decoding it.
#include "support/encoder/score_encoder.h"

#include <array>
#include <span>

#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"

namespace {

constexpr uint8_t end_code = 255;
constexpr uint8_t word_mode_code = 250;
constexpr uint8_t first_pawn_code = 111;

// The byte codes that can move a piece of each type: a range of codes, tried
// in this order (fixed slots before the promoted-piece searches).
struct CodeRange {
  uint8_t type;
  uint8_t first;
  uint8_t last;
};
constexpr CodeRange code_ranges[] = {
    {type_king, 1, 10},      {type_queen, 11, 38},   {type_rook, 39, 66},
    {type_bishop, 67, 94},   {type_knight, 95, 110}, {type_knight, 159, 166},
    {type_bishop, 167, 180}, {type_rook, 181, 194},  {type_queen, 195, 222},
};
// Pawn kinds without the two passed-over bytes: one step, two steps, the two captures.
constexpr int pawn_kinds[] = {0, 1, 3, 5};

// One candidate encoding: an optional prefix, the code, and the filler bytes
// that codes 9 and 10 carry.
struct Codes {
  std::array<uint8_t, 4> bytes{};
  uint8_t length = 0;
  void put(uint8_t byte) { bytes[length++] = byte; }
};

Codes make_codes(uint8_t prefix, uint8_t code) {
  Codes codes;
  if (prefix != 0) codes.put(prefix);
  codes.put(code);
  if (code == 9 || code == 10) {
    codes.put(0);
    codes.put(0);
  }
  return codes;
}

bool decodes_to(const Codes& codes, const Position& position, const Move& target) {
  std::array<uint8_t, 5> buffer{};
  for (int i = 0; i < codes.length; ++i) buffer[i] = codes.bytes[i];
  buffer[codes.length] = end_code;
  DecoderState decoder;
  uint16_t cursor = 0;
  Move move{};
  return decode_move(std::span<const uint8_t>(buffer.data(), codes.length + 1u), cursor, position,
                     decoder, move) &&
         cursor == codes.length && move.piece == target.piece && move.from == target.from &&
         move.to == target.to;
}

// The prefix that makes a pawn code promote to `piece`; none for a queen or a plain move.
uint8_t promotion_prefix(uint8_t piece) {
  switch (piece) {
    case type_knight:
      return 251;
    case type_bishop:
      return 252;
    case type_rook:
      return 253;
    default:
      return 0;
  }
}

bool find_byte_codes(const Position& position, const Move& target, uint8_t moving_type,
                     Codes& found) {
  if (moving_type == type_pawn) {
    const uint8_t prefix = promotion_prefix(target.piece);
    for (int pawn_number = 0; pawn_number < 8; ++pawn_number) {
      for (int kind : pawn_kinds) {
        const Codes codes =
            make_codes(prefix, static_cast<uint8_t>(first_pawn_code + pawn_number * 6 + kind));
        if (decodes_to(codes, position, target)) {
          found = codes;
          return true;
        }
      }
    }
    return false;
  }
  for (const CodeRange& range : code_ranges) {
    if (range.type != moving_type) continue;
    for (int code = range.first; code <= range.last; ++code) {
      const Codes codes = make_codes(0, static_cast<uint8_t>(code));
      if (decodes_to(codes, position, target)) {
        found = codes;
        return true;
      }
    }
  }
  return false;
}

bool parse_square(const std::string& text, size_t at, Square& square) {
  const char file = text[at];
  const char rank = text[at + 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return false;
  square = static_cast<Square>((file - 'a') * 8 + (rank - '1'));
  return true;
}

bool parse_promotion(char letter, uint8_t& piece) {
  switch (letter) {
    case 'n':
      piece = type_knight;
      return true;
    case 'b':
      piece = type_bishop;
      return true;
    case 'r':
      piece = type_rook;
      return true;
    case 'q':
      piece = type_queen;
      return true;
    default:
      return false;
  }
}

// The Move the decoder must produce for a UCI move; false when it cannot be one.
bool target_move(const Position& position, const std::string& uci, Move& move) {
  if (uci.size() != 4 && uci.size() != 5) return false;
  if (!parse_square(uci, 0, move.from) || !parse_square(uci, 2, move.to)) return false;
  const uint8_t moving = position.board[move.from];
  if (moving == 0 || (moving & colour_black) != position.side_to_move) return false;
  move.piece = moving & type_bits;
  // A promotion letter exactly when a pawn reaches the last rank.
  const bool promotes = move.piece == type_pawn && (rank_of(move.to) == 0 || rank_of(move.to) == 7);
  if (promotes != (uci.size() == 5)) return false;
  return !promotes || parse_promotion(uci[4], move.piece);
}

// Word mode: bits 13-15 piece, 7-12 from, 0-5 to. Bit 6 stays clear, which keeps
// the low byte below 250 so it is never taken for a switch or the end code.
uint16_t move_word(const Move& move) {
  return static_cast<uint16_t>((move.piece << 13) | (move.from << 7) | move.to);
}

}  // namespace

bool encode_uci_game(const std::vector<std::string>& uci_moves, std::vector<uint8_t>& score) {
  score.clear();
  Position position;
  DecoderState decoder;
  setup_start_position(position, decoder);
  bool in_word_mode = false;
  int16_t half_move_index = 0;

  for (const std::string& uci : uci_moves) {
    Move move{};
    if (!target_move(position, uci, move)) return false;
    Codes codes;
    if (find_byte_codes(position, move, position.board[move.from] & type_bits, codes)) {
      if (in_word_mode) {
        score.insert(score.end(), {0, 0});  // a zero word leaves word mode before the code
        in_word_mode = false;
      }
      score.insert(score.end(), codes.bytes.begin(), codes.bytes.begin() + codes.length);
    } else {
      if (!in_word_mode) score.push_back(word_mode_code);
      in_word_mode = true;
      const uint16_t word = move_word(move);
      score.push_back(static_cast<uint8_t>(word & 0xFF));
      score.push_back(static_cast<uint8_t>(word >> 8));
    }
    MoveReport report;
    if (apply_move(position, move, half_move_index, ReplayRules{}, report) != 0) return false;
    ++half_move_index;
  }
  score.push_back(end_code);
  return true;
}
