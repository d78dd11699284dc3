// The score's byte codes and word mode, read into a Move. The decoder tests
// nothing about the move it produces; the legality test judges it afterwards.
#include "replay/reference/move_decoder.h"

// The straightforward replay the optimised one must always agree with.
namespace reference {

namespace {

constexpr uint8_t end_code = 255;
constexpr uint8_t word_mode_code = 250;

// Promotion prefixes in the order they are tested; a run of them is only
// consumed whole when it descends.
struct Prefix {
  uint8_t code;
  uint8_t piece;
};
constexpr Prefix promotion_prefixes[] = {
    {254, type_queen}, {253, type_rook}, {252, type_bishop}, {251, type_knight}};

// Displacements: bits 3-5 file change, bits 0-2 rank change, both modulo 8.
constexpr uint8_t king_steps[10] = {1, 9, 8, 15, 7, 63, 56, 57, 16, 48};
constexpr uint8_t queen_steps[28] = {1, 2,  3,  4,  5,  6,  7,  8,  16, 24, 32, 40, 48, 56,
                                     9, 18, 27, 36, 45, 54, 63, 15, 22, 29, 36, 43, 50, 57};
constexpr uint8_t rook_steps[14] = {7, 6, 5, 4, 3, 2, 1, 56, 48, 40, 32, 24, 16, 8};
constexpr uint8_t bishop_steps[14] = {9, 18, 27, 36, 45, 54, 63, 15, 22, 29, 36, 43, 50, 57};
constexpr uint8_t knight_steps[8] = {17, 23, 10, 14, 58, 62, 49, 55};
// By pawn kind: one forward, two forward, capture towards h (twice), towards a (twice).
constexpr uint8_t white_pawn_steps[6] = {1, 2, 9, 9, 57, 57};
constexpr uint8_t black_pawn_steps[6] = {7, 6, 15, 15, 63, 63};

// Codes with a fixed slot: the first code, the number of codes, the slot, the
// piece, the table. Pawn codes and the promoted-piece searches are handled apart.
struct SlotCodes {
  uint8_t first;
  uint8_t count;
  uint8_t slot;
  uint8_t piece;
  const uint8_t* steps;
};
constexpr SlotCodes slot_codes[] = {
    {1, 10, 0, type_king, king_steps},      {11, 28, 1, type_queen, queen_steps},
    {39, 14, 2, type_rook, rook_steps},     {53, 14, 3, type_rook, rook_steps},
    {67, 14, 4, type_bishop, bishop_steps}, {81, 14, 5, type_bishop, bishop_steps},
    {95, 8, 6, type_knight, knight_steps},  {103, 8, 7, type_knight, knight_steps},
};

// Codes that find their piece among the pawn slots, where promoted pieces live.
struct PromotedCodes {
  uint8_t first;
  uint8_t count;
  uint8_t piece;
  const uint8_t* steps;
};
constexpr PromotedCodes promoted_codes[] = {
    {159, 8, type_knight, knight_steps},
    {167, 14, type_bishop, bishop_steps},
    {181, 14, type_rook, rook_steps},
    {195, 28, type_queen, queen_steps},
};

constexpr uint8_t first_pawn_code = 111;
constexpr uint8_t pawn_code_count = 48;
constexpr int pawn_kinds = 6;

// The score bytes and the read position within them. Every read goes through
// `next_byte`, which refuses to look at or past the end of the span.
struct ScoreReader {
  std::span<const uint8_t> score;
  uint16_t& cursor;

  bool next_byte(uint8_t& byte) {
    if (cursor >= score.size()) return false;
    byte = score[cursor];
    ++cursor;
    return true;
  }
  bool peek_byte(uint8_t& byte) const {
    if (cursor >= score.size()) return false;
    byte = score[cursor];
    return true;
  }
  // Low byte first; a word cut short by the end of the span is not consumed.
  bool next_word(uint16_t& word) {
    if (cursor >= score.size() || score.size() - cursor < 2) return false;
    word = static_cast<uint16_t>(score[cursor] | (score[cursor + 1] << 8));
    cursor = static_cast<uint16_t>(cursor + 2);
    return true;
  }
  // Bytes that follow some codes and carry nothing: passed over unread, even past the end.
  void pass_over(uint16_t count) { cursor = static_cast<uint16_t>(cursor + count); }
};

// The first pawn slot holding a promoted piece of this type; slot 15 when none does.
// Knights are matched on the whole code, so a captured knight is passed over.
Square promoted_piece_square(const PieceEntry* pieces, uint8_t piece) {
  for (int slot = 8; slot < 16; ++slot) {
    const uint8_t code = pieces[slot].code;
    const bool match = piece == type_knight ? code == type_knight : (code & type_bits) == piece;
    if (match) return pieces[slot].square;
  }
  return pieces[15].square;
}

// Writes the Move named by a byte code (after its prefixes). Returns false only
// for the end code.
bool classify_code(uint8_t code, uint8_t promotion_piece, const Position& position,
                   ScoreReader& reader, Move& move) {
  if (code == end_code) return false;
  const PieceEntry* pieces = pieces_of(position, position.side_to_move);

  for (const SlotCodes& codes : slot_codes) {
    if (code >= codes.first && code < codes.first + codes.count) {
      const Square from = pieces[codes.slot].square;
      move = {codes.piece, from, square_step(from, codes.steps[code - codes.first])};
      if (code == 9 || code == 10) reader.pass_over(2);  // the king's two-file moves
      return true;
    }
  }

  if (code >= first_pawn_code && code < first_pawn_code + pawn_code_count) {
    const int pawn_number = (code - first_pawn_code) / pawn_kinds;
    const int kind = (code - first_pawn_code) % pawn_kinds;
    const uint8_t* steps =
        position.side_to_move == colour_white ? white_pawn_steps : black_pawn_steps;
    const Square from = pieces[8 + pawn_number].square;
    const Square to = square_step(from, steps[kind]);
    uint8_t piece = promotion_piece;
    if (piece == type_pawn && (rank_of(to) == 0 || rank_of(to) == 7)) piece = type_queen;
    move = {piece, from, to};
    if (kind == 2 || kind == 4) reader.pass_over(2);
    return true;
  }

  for (const PromotedCodes& codes : promoted_codes) {
    if (code >= codes.first && code < codes.first + codes.count) {
      const Square from = promoted_piece_square(pieces, codes.piece);
      move = {codes.piece, from, square_step(from, codes.steps[code - codes.first])};
      return true;
    }
  }

  // 0, 223..249, and 250..254 where they are left over as the code.
  move = {0, 0, 0};
  return true;
}

}  // namespace

Square square_step(Square square, uint8_t displacement) {
  const int rank = (rank_of(square & 63) + (displacement & 7)) & 7;
  const int file = (file_of(square & 63) + ((displacement >> 3) & 7)) & 7;
  return static_cast<Square>(file * 8 + rank);
}

bool decode_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                 DecoderState& decoder, Move& move) {
  ScoreReader reader{score, cursor};
  uint8_t code = 0;
  if (!reader.peek_byte(code) || code == end_code) return false;
  if (code == word_mode_code) {
    decoder.word_mode = true;
    reader.pass_over(1);
  }

  if (decoder.word_mode) {
    uint16_t word = 0;
    if (!reader.next_word(word)) return false;
    if (word != 0) {
      // Bits 13-15 piece, 7-12 from, 0-5 to; bit 6 unused.
      move = {static_cast<uint8_t>(word >> 13), static_cast<uint8_t>((word >> 7) & 63),
              static_cast<uint8_t>(word & 63)};
      return true;
    }
    decoder.word_mode = false;  // a zero word leaves word mode; a byte code follows
  }

  if (!reader.next_byte(code)) return false;
  uint8_t promotion_piece = type_pawn;
  for (const Prefix& prefix : promotion_prefixes) {
    if (code == prefix.code) {
      promotion_piece = prefix.piece;
      if (!reader.next_byte(code)) return false;
    }
  }
  return classify_code(code, promotion_piece, position, reader, move);
}

}  // namespace reference
