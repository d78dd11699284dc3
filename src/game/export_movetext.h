// The movetext of the PGN standard's export format (-s): tokens separated
// by one blank, a White move preceded by its move number token "N.", lines
// filled with as many tokens as fit in fewer than 80 characters, none
// beginning or ending with a blank. Written straight into the room that
// reserve_movetext has reserved, as the default layout is.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "game/movetext_writer.h"
#include "pgn/pgn_writer.h"

// Longest line: 79 characters, then the line end.
inline constexpr uint32_t export_line_limit = 79;

// The line before the first token counts as full: that token then begins a
// new line, and its line break is the empty line after the tag section
// (which start_movetext leaves to it). So every token has a separator
// before it, a blank or a line break.
struct ExportMovetext {
  MovetextWriter text;
  uint32_t line_length = export_line_limit;  // characters on the current line
};

// Room for the tokens after the last half-move: a comment on a wrong move
// (its words wrapped like tokens, at most this long) and the result.
inline constexpr size_t export_comment_room = 160;
inline constexpr size_t export_movetext_room = movetext_room + export_comment_room + 16;

inline ExportMovetext reserve_export_movetext(PgnOutput& pgn) {
  char* const start = pgn.file.reserve(export_movetext_room);
  return {{pgn, start, start}, export_line_limit};
}

// The blank or line break before a token of `length` characters.
inline void start_token(ExportMovetext& movetext, size_t length) {
  if (movetext.line_length + 1 + length > export_line_limit) {
    *movetext.text.at++ = '\n';
    movetext.line_length = 0;
    return;
  }
  *movetext.text.at++ = ' ';
  ++movetext.line_length;
}

inline void put_token(ExportMovetext& movetext, std::string_view token) {
  start_token(movetext, token.size());
  std::memcpy(movetext.text.at, token.data(), token.size());
  movetext.text.at += token.size();
  movetext.line_length += static_cast<uint32_t>(token.size());
}

// A token of at most 8 bytes at `bytes`, all 8 of which may be read: copied
// at once into the reserved room.
inline void put_short_token(ExportMovetext& movetext, const char* bytes, size_t length) {
  start_token(movetext, length);
  std::memcpy(movetext.text.at, bytes, 8);
  movetext.text.at += length;
  movetext.line_length += static_cast<uint32_t>(length);
}

// A token written in place, straight into the reserved room: it starts at
// token_place, one byte past the separator's room, and end_token_in_place
// then puts the blank or the line break before it. Nothing is copied, and
// no byte just written is read back.
inline char* token_place(const ExportMovetext& movetext) { return movetext.text.at + 1; }
inline void end_token_in_place(ExportMovetext& movetext, char* end) {
  const auto length = static_cast<uint32_t>(end - token_place(movetext));
  const bool breaks = movetext.line_length + 1 + length > export_line_limit;
  *movetext.text.at = breaks ? '\n' : ' ';
  movetext.line_length = breaks ? length : movetext.line_length + 1 + length;
  movetext.text.at = end;
}

// A game has at most one half-move per score byte, and the move number of
// the last is at most this.
inline constexpr size_t most_move_number = (ScoreBuffer::capacity + 1) / 2 + 1;

// "1." to the largest move number with its dot and a blank, ready to copy;
// the last byte holds the length of the text before the blank.
constexpr std::array<MoveNumberText, most_move_number + 1> make_export_move_numbers() {
  std::array<MoveNumberText, most_move_number + 1> texts{};
  for (uint32_t number = 1; number < texts.size(); ++number) {
    const uint32_t digits = number < 10 ? 1 : number < 100 ? 2 : number < 1000 ? 3 : 4;
    for (uint32_t i = 0, rest = number; i < digits; ++i, rest /= 10) {
      texts[number].bytes[digits - 1 - i] = static_cast<char>('0' + rest % 10);
    }
    texts[number].bytes[digits] = '.';
    texts[number].bytes[digits + 1] = ' ';
    texts[number].bytes[7] = static_cast<char>(digits + 1);
  }
  return texts;
}
inline constexpr std::array<MoveNumberText, most_move_number + 1> export_move_numbers =
    make_export_move_numbers();

// "N." for the White move at `half_move_index` (even).
inline void put_move_number_token(ExportMovetext& movetext, int32_t half_move_index) {
  const MoveNumberText& number = export_move_numbers[static_cast<size_t>(half_move_index / 2 + 1)];
  put_short_token(movetext, number.bytes, static_cast<size_t>(number.bytes[7]));
}

// White's move number and SAN as two tokens written in place, in one go:
// numbered_move_place puts "N. " where the number token starts and gives
// the SAN's place after it, and end_numbered_move_in_place lays out both
// once the SAN is written. Until then nothing of the movetext has changed.
inline char* numbered_move_place(const ExportMovetext& movetext, int32_t half_move_index) {
  const MoveNumberText& number = export_move_numbers[static_cast<size_t>(half_move_index / 2 + 1)];
  char* const place = token_place(movetext);
  std::memcpy(place, number.bytes, 8);
  return place + number.bytes[7] + 1;
}
inline void end_numbered_move_in_place(ExportMovetext& movetext, char* san, char* end) {
  char* const start = token_place(movetext);
  const auto length = static_cast<uint32_t>(end - start);  // the number, a blank, the SAN
  const uint32_t line = movetext.line_length + 1 + length;
  if (line <= export_line_limit) [[likely]] {
    *movetext.text.at = ' ';
    movetext.line_length = line;
  } else if (movetext.line_length + 1 + static_cast<uint32_t>(san - 1 - start) <=
             export_line_limit) {
    // The number still fits on the line; the SAN begins the next.
    *movetext.text.at = ' ';
    san[-1] = '\n';
    movetext.line_length = static_cast<uint32_t>(end - san);
  } else {
    *movetext.text.at = '\n';
    movetext.line_length = length;
  }
  movetext.text.at = end;
}

// A comment, its words wrapped as tokens are (a line break inside braces is
// a blank to every reader). Its text holds no brace.
void put_comment(ExportMovetext& movetext, std::string_view text);

// The result token, the end of the last movetext line and the empty line
// that ends the game; commits the movetext.
void finish_export_movetext(ExportMovetext& movetext, int16_t result);
