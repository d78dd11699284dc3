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

// Tokens are written with one blank before each, and the lines are filled
// once the game's movetext is whole (wrap_export_lines): a blank becomes a
// line break where the next token would no longer fit. The first token's
// blank becomes the empty line after the tag section (which start_movetext
// leaves to it).
struct ExportMovetext {
  MovetextWriter text;
};

// Room for the tokens after the last half-move: a comment on a wrong move
// (its words wrapped like tokens, at most this long) and the result.
inline constexpr size_t export_comment_room = 160;
inline constexpr size_t export_movetext_room = movetext_room + export_comment_room + 16;

inline ExportMovetext reserve_export_movetext(PgnOutput& pgn) {
  char* const start = pgn.file.reserve(export_movetext_room);
  return {{pgn, start, start}};
}

// The blank before a token.
inline void start_token(ExportMovetext& movetext) { *movetext.text.at++ = ' '; }

inline void put_token(ExportMovetext& movetext, std::string_view token) {
  start_token(movetext);
  std::memcpy(movetext.text.at, token.data(), token.size());
  movetext.text.at += token.size();
}

// A token written in place, straight into the reserved room: token_place
// puts its blank and gives the place after it, and end_token_in_place takes
// the token's end. Nothing is copied.
inline char* token_place(const ExportMovetext& movetext) {
  *movetext.text.at = ' ';
  return movetext.text.at + 1;
}
inline void end_token_in_place(ExportMovetext& movetext, char* end) { movetext.text.at = end; }

// A game has at most one half-move per score byte, and the move number of
// the last is at most this.
inline constexpr size_t most_move_number = (ScoreBuffer::capacity + 1) / 2 + 1;

// " 1. " to the largest move number, the blank before the number token and
// the one after it included, ready to copy; the last byte holds the text's
// length.
constexpr std::array<MoveNumberText, most_move_number + 1> make_export_move_numbers() {
  std::array<MoveNumberText, most_move_number + 1> texts{};
  for (uint32_t number = 1; number < texts.size(); ++number) {
    const uint32_t digits = number < 10 ? 1 : number < 100 ? 2 : number < 1000 ? 3 : 4;
    char* const bytes = texts[number].bytes;
    bytes[0] = ' ';
    for (uint32_t i = 0, rest = number; i < digits; ++i, rest /= 10) {
      bytes[digits - i] = static_cast<char>('0' + rest % 10);
    }
    bytes[digits + 1] = '.';
    bytes[digits + 2] = ' ';
    bytes[7] = static_cast<char>(digits + 3);
  }
  return texts;
}
inline constexpr std::array<MoveNumberText, most_move_number + 1> export_move_numbers =
    make_export_move_numbers();

// "N." for the White move at `half_move_index` (even), as a token of its own.
inline void put_move_number_token(ExportMovetext& movetext, int32_t half_move_index) {
  const MoveNumberText& number = export_move_numbers[static_cast<size_t>(half_move_index / 2 + 1)];
  std::memcpy(movetext.text.at, number.bytes, 8);
  movetext.text.at += number.bytes[7] - 1;  // without the blank after it
}

// White's move number and SAN as two tokens written in place, in one go:
// numbered_move_place puts " N. " and gives the SAN's place after it, and
// end_token_in_place then takes the SAN's end.
inline char* numbered_move_place(const ExportMovetext& movetext, int32_t half_move_index) {
  const MoveNumberText& number = export_move_numbers[static_cast<size_t>(half_move_index / 2 + 1)];
  std::memcpy(movetext.text.at, number.bytes, 8);
  return movetext.text.at + number.bytes[7];
}

// A comment, its words wrapped as tokens are (a line break inside braces is
// a blank to every reader). Its text holds no brace.
void put_comment(ExportMovetext& movetext, std::string_view text);

// Fills the lines of the movetext written so far: each line takes as many
// tokens as fit in export_line_limit characters, and the blank after its
// last token becomes the line break (the first token's, the empty line
// after the tags). A token longer than a line stands on a line of its own.
void wrap_export_lines(char* start, char* end);

// The result token, the end of the last movetext line and the empty line
// that ends the game; fills the lines and commits the movetext.
void finish_export_movetext(ExportMovetext& movetext, int16_t result);

// Fills the lines and commits the movetext as it stands, for a run that ends
// in the middle of it.
void commit_export_movetext(ExportMovetext& movetext);
