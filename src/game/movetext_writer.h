// The movetext of one game, written straight into the .pgn's buffer: room
// for the longest movetext a game can have is reserved when it starts, so no
// half-move has to look at the buffer's room; `commit_movetext` commits what
// was written, and must be called before anything else is written to the .pgn.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/invariant.h"
#include "database/game_records.h"
#include "pgn/pgn_writer.h"
#include "replay/san_writer.h"

struct MovetextWriter {
  PgnOutput& pgn;
  char* const start;
  char* at;
};

// One half-move's text is at most 15 bytes: the line break, a move number of
// up to five digits with its dot, the SAN (at most 7) and its blank. A score of
// at most 4096 bytes gives at most that many half-moves (each takes at least
// one byte), and the prefix of the half-move where the score ends follows.
inline constexpr size_t half_move_room = 16;
inline constexpr size_t movetext_room = (ScoreBuffer::capacity + 1) * half_move_room;

inline MovetextWriter reserve_movetext(PgnOutput& pgn) {
  char* const start = pgn.file.reserve(movetext_room);
  return {pgn, start, start};
}
// `reserved` is the room that the movetext's reserve took.
inline void commit_movetext(MovetextWriter& text,
                            [[maybe_unused]] size_t reserved = movetext_room) {
  PAWNSHIFT_ASSERT(text.at >= text.start && static_cast<size_t>(text.at - text.start) <= reserved);
  text.pgn.file.commit(static_cast<size_t>(text.at - text.start));
}

// The prefixes of White's half-moves in real games, ready to copy: the move
// number with its dot, "1." to "999.", after the line break that comes
// before every eighth half-move (so before move 1, 5, 9, ...). Eight bytes
// each, stored at once; the last byte holds the text's own length.
struct MoveNumberText {
  char bytes[8];
};
constexpr std::array<MoveNumberText, 1000> make_move_number_texts() {
  std::array<MoveNumberText, 1000> texts{};
  for (uint32_t number = 1; number < texts.size(); ++number) {
    char* at = texts[number].bytes;
    if ((number - 1) % 4 == 0) *at++ = '\n';
    const uint32_t digits = number < 10 ? 1 : number < 100 ? 2 : 3;
    for (uint32_t i = 0, rest = number; i < digits; ++i, rest /= 10) {
      at[digits - 1 - i] = static_cast<char>('0' + rest % 10);
    }
    at[digits] = '.';
    texts[number].bytes[7] = static_cast<char>(at + digits + 1 - texts[number].bytes);
  }
  return texts;
}
inline constexpr std::array<MoveNumberText, 1000> move_number_texts = make_move_number_texts();

// The line break before every eighth half-move and the move number before
// White's; written before the move is decoded, so they also stand when the
// score ends there. Black's half-moves, at odd indexes, have neither.
inline void write_move_prefix(MovetextWriter& text, int32_t half_move_index) {
  if (half_move_index % 2 != 0) return;
  char* at = text.at;
  const uint32_t number = static_cast<uint32_t>(half_move_index / 2 + 1);
  if (number < move_number_texts.size()) {
    // Eight bytes loaded and stored at once (the half-move's room holds
    // them); the text's own length, their last byte, comes from the same load.
    uint64_t bytes = 0;
    std::memcpy(&bytes, move_number_texts[number].bytes, sizeof bytes);
    std::memcpy(at, &bytes, sizeof bytes);
    at += std::endian::native == std::endian::little ? bytes >> 56 : bytes & 0xFF;
  } else {
    if (half_move_index % 8 == 0) *at++ = '\n';
    at = std::to_chars(at, at + 5, number).ptr;
    *at++ = '.';
  }
  text.at = at;
}

// The SAN of the move by `side`, the side to move, and its blank.
inline void write_san_move(MovetextWriter& text, const Position& position, uint8_t side,
                           uint64_t occupied, const Move& move) {
  char* end = write_san(position, side, occupied, move, text.at);
  *end = ' ';
  text.at = end + 1;
}
