// The score's byte codes and word mode, read into a Move. The decoder tests
// nothing about the move it produces; the legality test judges it afterwards.
#include "replay/move_decoder.h"

#include <array>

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

// What a byte code (after its prefixes) stands for, one entry per value.
enum class CodeAction : uint8_t { no_meaning, end, fixed_slot, pawn, promoted_piece };

struct CodeInfo {
  CodeAction action;
  uint8_t piece;       // the piece written to the Move
  uint8_t slot;        // fixed-slot codes: the slot; pawn codes: 8 + pawn number
  uint8_t white_step;  // displacement (for pawns White's)
  uint8_t black_step;  // displacement (for pawns Black's)
  uint8_t skipped;     // bytes passed over after the code
};

constexpr uint8_t first_pawn_code = 111;
constexpr int pawn_kinds = 6;

struct CodeRange {
  uint8_t first;
  uint8_t count;
  CodeAction action;
  uint8_t slot;
  uint8_t piece;
  const uint8_t* steps;
};
constexpr CodeRange code_ranges[] = {
    {1, 10, CodeAction::fixed_slot, 0, type_king, king_steps},
    {11, 28, CodeAction::fixed_slot, 1, type_queen, queen_steps},
    {39, 14, CodeAction::fixed_slot, 2, type_rook, rook_steps},
    {53, 14, CodeAction::fixed_slot, 3, type_rook, rook_steps},
    {67, 14, CodeAction::fixed_slot, 4, type_bishop, bishop_steps},
    {81, 14, CodeAction::fixed_slot, 5, type_bishop, bishop_steps},
    {95, 8, CodeAction::fixed_slot, 6, type_knight, knight_steps},
    {103, 8, CodeAction::fixed_slot, 7, type_knight, knight_steps},
    {159, 8, CodeAction::promoted_piece, 0, type_knight, knight_steps},
    {167, 14, CodeAction::promoted_piece, 0, type_bishop, bishop_steps},
    {181, 14, CodeAction::promoted_piece, 0, type_rook, rook_steps},
    {195, 28, CodeAction::promoted_piece, 0, type_queen, queen_steps},
};

constexpr std::array<CodeInfo, 256> make_code_table() {
  std::array<CodeInfo, 256> table{};
  for (const CodeRange& range : code_ranges) {
    for (int i = 0; i < range.count; ++i) {
      table[range.first + i] = {range.action,   range.piece,    range.slot,
                                range.steps[i], range.steps[i], 0};
    }
  }
  table[9].skipped = 2;  // the king's two-file moves
  table[10].skipped = 2;
  for (int i = 0; i < 8 * pawn_kinds; ++i) {
    const int kind = i % pawn_kinds;
    table[first_pawn_code + i] = {CodeAction::pawn,
                                  type_pawn,
                                  static_cast<uint8_t>(8 + i / pawn_kinds),
                                  white_pawn_steps[kind],
                                  black_pawn_steps[kind],
                                  static_cast<uint8_t>(kind == 2 || kind == 4 ? 2 : 0)};
  }
  table[end_code].action = CodeAction::end;
  return table;
}

constexpr std::array<CodeInfo, 256> code_table = make_code_table();

// The codes that name a slot of the mover (fixed-slot and pawn codes) as read
// without a prefix, by side, ready to use: nearly every half-move is one.
struct SlotCode {
  uint8_t slot;    // 16 for a code of another kind
  uint8_t step;    // this side's displacement
  uint8_t piece;   // the piece written to the Move (a pawn's: type_pawn)
  uint8_t length;  // the code's bytes: the code and those passed over after it
};

constexpr std::array<std::array<SlotCode, 256>, 2> make_slot_codes() {
  std::array<std::array<SlotCode, 256>, 2> table{};
  for (int code = 0; code < 256; ++code) {
    const CodeInfo& info = code_table[code];
    const bool pawn = info.action == CodeAction::pawn;
    const bool named = pawn || info.action == CodeAction::fixed_slot;
    const uint8_t length = static_cast<uint8_t>(1 + info.skipped);
    table[0][code] = {named ? info.slot : uint8_t{16}, info.white_step, info.piece, length};
    table[1][code] = {named ? info.slot : uint8_t{16}, info.black_step, info.piece, length};
  }
  return table;
}
constexpr std::array<std::array<SlotCode, 256>, 2> slot_codes = make_slot_codes();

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
  // Low byte first; a word cut short by the end of the span is not consumed.
  bool next_word(uint16_t& word) {
    if (cursor >= score.size() || score.size() - cursor < 2) return false;
    word = static_cast<uint16_t>(score[cursor] | (score[cursor + 1] << 8));
    cursor = static_cast<uint16_t>(cursor + 2);
    return true;
  }
};

// The first pawn slot holding a promoted piece of this type; slot 15 when none does.
// Knights are matched on the whole code, so a captured knight is passed over.
[[gnu::noinline]] Square promoted_piece_square(const PieceEntry* pieces, uint8_t piece) {
  for (int slot = 8; slot < 16; ++slot) {
    const uint8_t code = pieces[slot].code;
    const bool match = piece == type_knight ? code == type_knight : (code & type_bits) == piece;
    if (match) return pieces[slot].square;
  }
  return pieces[15].square;
}

// Writes the Move named by a byte code (after its prefixes) and passes over the
// bytes that follow it. Returns false only for the end code.
inline bool classify_code(uint8_t code, uint8_t promotion_piece, const Position& position,
                          bool white, uint16_t& cursor, Move& move) {
  const CodeInfo& info = code_table[code];
  const PieceEntry* pieces = white ? position.white_pieces : position.black_pieces;
  if (info.action == CodeAction::fixed_slot || info.action == CodeAction::pawn) {
    // The common case, one path for both: the slot's square plus the step.
    const Square from = pieces[info.slot].square;
    const Square to = square_step(from, white ? info.white_step : info.black_step);
    // A pawn takes the prefix's piece, or a queen on the last rank without one.
    const bool last_rank = on_edge_rank(to);
    const uint8_t pawn_piece =
        promotion_piece == type_pawn && last_rank ? type_queen : promotion_piece;
    move = {info.action == CodeAction::pawn ? pawn_piece : info.piece, from, to};
  } else if (info.action == CodeAction::promoted_piece) {
    const Square from = promoted_piece_square(pieces, info.piece);
    move = {info.piece, from, square_step(from, info.white_step)};
  } else if (info.action == CodeAction::end) {
    return false;
  } else {  // no meaning: 0, 223..249, and 250..254 left over as the code
    move = {0, 0, 0};
  }
  // Passed over unread, so they may lie past the end; the next call then ends.
  cursor = static_cast<uint16_t>(cursor + info.skipped);
  return true;
}

// Word mode, the switch into it and promotion prefixes: rare, kept out of the
// common path.
bool decode_special_bytes(std::span<const uint8_t> score, uint16_t& cursor,
                          const Position& position, bool white, DecoderState& decoder, Move& move) {
  ScoreReader reader{score, cursor};
  uint8_t code = score[cursor];
  if (code == end_code) return false;
  if (code == word_mode_code) {
    decoder.word_mode = true;
    ++cursor;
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
  return classify_code(code, promotion_piece, position, white, cursor, move);
}

struct SpecialMove {
  bool more;
  Move move;
};

// Returned by value, so that the caller's Move never has its address taken.
[[gnu::noinline]] SpecialMove decode_special_move(std::span<const uint8_t> score, uint16_t& cursor,
                                                  const Position& position, bool white,
                                                  DecoderState& decoder) {
  SpecialMove result{false, {}};
  result.more = decode_special_bytes(score, cursor, position, white, decoder, result.move);
  return result;
}

}  // namespace

bool decode_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                 DecoderState& decoder, Move& move) {
  return decode_move(score, cursor, position, position.side_to_move, decoder, move);
}

bool decode_slot_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                      uint8_t side, const DecoderState& decoder, SlotMove& out) {
  if (cursor >= score.size() || decoder.word_mode) return false;
  const uint8_t code = score[cursor];
  const bool white = side == colour_white;
  // Word mode's switch, the prefixes and the end code are among the codes of
  // another kind, which the table marks with slot 16.
  const SlotCode named = slot_codes[white ? 0 : 1][code];
  if (named.slot >= 16) return false;
  // Indexed from the position, not through a list pointer: the list's place
  // then goes into the address, and no pointer is kept for the half-move.
  // A list square is always on the board; said here, the one value serves
  // every use that follows.
  const Square from = (white ? position.white_pieces[named.slot].square
                             : position.black_pieces[named.slot].square) &
                      63;
  const Square to = square_step(from, named.step);
  // Only the pawn codes name a pawn: the fixed slots hold pieces.
  const bool pawn_code = named.piece == type_pawn;
  // A pawn reaching the last rank without a prefix becomes a queen.
  const bool to_queen = pawn_code & on_edge_rank(to);
  out.move = {static_cast<uint8_t>(to_queen ? type_queen : named.piece), from, to};
  out.slot = named.slot;
  out.pawn_code = pawn_code;
  cursor = static_cast<uint16_t>(cursor + named.length);
  return true;
}

bool decode_move(std::span<const uint8_t> score, uint16_t& cursor, const Position& position,
                 uint8_t side, DecoderState& decoder, Move& move) {
  if (cursor >= score.size()) return false;
  // Nearly every half-move is one plain byte code.
  SlotMove named;
  if (decode_slot_move(score, cursor, position, side, decoder, named)) {
    move = named.move;
    return true;
  }
  const uint8_t code = score[cursor];
  const bool white = side == colour_white;
  if (code < word_mode_code && !decoder.word_mode) {
    ++cursor;
    return classify_code(code, type_pawn, position, white, cursor, move);
  }
  const SpecialMove special = decode_special_move(score, cursor, position, white, decoder);
  if (special.more) move = special.move;
  return special.more;
}
