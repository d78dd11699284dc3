// Every byte of the ".pgn": each game's tag section from its header and the
// name library, the movetext layout around the SAN texts, and the result.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset/charset_table.h"
#include "database/game_records.h"
#include "database/name_library.h"
#include "database/output_file.h"
#include "replay/san_writer.h"

// Tag values of names, each looked up in the library once and kept ready to
// write (escaped and padded) for every later game that names it. The values
// lie back to back in one pool, each behind its 2-byte length and followed
// by the tag's closing '"]'; they are copied out in 16-byte pieces, which
// may read into the next entry, or into the zero bytes after the last.
struct TagValueCache {
  static constexpr int group_count = 3;  // players, sites, events
  static constexpr size_t numbers = 65536;  // per group
  // Group and number -> offset in `pool`, 0 for a name not met yet (the
  // pool's first byte is no entry's). Zeroed by the system when allocated,
  // so that pages of numbers that no game names are never touched: a
  // converter per thread costs only the names its games meet.
  struct FreeMemory {
    void operator()(uint32_t* memory) const { std::free(memory); }
  };
  std::unique_ptr<uint32_t[], FreeMemory> offsets;
  std::unique_ptr<char[]> pool;
  size_t pool_size = 0;
  size_t pool_capacity = 0;
  NameBuffer spare;  // a name that does not lie whole in the library's buffer
  // The names' charset, whose bytes 0x80 to 0xFF the values show in UTF-8;
  // nullptr: the bytes as they are.
  const CharsetTable* charset = nullptr;
};

// Makes the cache ready, with room in the pool for about the library's size,
// so that the pool does not grow by copying itself (which would hold two
// copies at once); pages that no name reaches are never touched.
void reserve_tag_values(TagValueCache& cache, uint64_t library_size);

// What a tag section reads the names from.
struct NameSource {
  InputFile& lib;
  const std::string& lib_path;
  const NameLibrary& library;
  TagValueCache& cache;
};

struct PgnWriter {
  OutputFile file{1 << 20};
  std::string path;
  // The PGN standard's export format (-s): each tag line ends with its line
  // break rather than beginning with one, and the movetext is laid out by
  // export_movetext.h.
  bool export_format = false;
};

std::string_view result_text(int16_t result);
// The ECO tag text of `word` into `text` (room for 7); false when there is none.
bool format_eco(uint16_t word, char* text);
// A name as a PGN tag value: a zero byte ends the text, which is padded on
// the left with blanks to the name's length (its length in bytes as stored,
// before any conversion); '\' and '"' are escaped and control bytes become
// blanks. With a `charset`, each byte 0x80 to 0xFF becomes its character in
// UTF-8.
std::string tag_value_of(const NameBuffer& name, const CharsetTable* charset = nullptr);
// The same from `length` bytes at `text`, of which `readable` (at least
// `length`) may be loaded, written at `out` (room for 2 * `length` bytes and
// 15 more, 3 * `length` and 15 more with a `charset`); gives its end.
char* write_tag_value(const uint8_t* text, size_t length, size_t readable, char* out,
                      const CharsetTable* charset = nullptr);

void write_tag_section(PgnWriter& pgn, const GameHeader& header, NameSource& names);
// Ends the last tag line. (In the export format the empty line before the
// movetext is the line break before its first token: see export_movetext.h.)
inline void start_movetext(PgnWriter& pgn) { pgn.file.put('\n'); }
// The movetext of one game, written straight into the .pgn's buffer: room
// for the longest movetext a game can have is reserved when it starts, so no
// half-move has to look at the buffer's room; `commit_movetext` commits what
// was written, and must be called before anything else is written to the .pgn.
struct MovetextWriter {
  PgnWriter& pgn;
  char* const start;
  char* at;
};

// One half-move's text is at most 15 bytes: the line break, a move number of
// up to five digits with its dot, the SAN (at most 7) and its blank. A score of
// at most 4096 bytes gives at most that many half-moves (each takes at least
// one byte), and the prefix of the half-move where the score ends follows.
inline constexpr size_t half_move_room = 16;
inline constexpr size_t movetext_room = (ScoreBuffer::capacity + 1) * half_move_room;

inline MovetextWriter reserve_movetext(PgnWriter& pgn) {
  char* const start = pgn.file.reserve(movetext_room);
  return {pgn, start, start};
}
inline void commit_movetext(MovetextWriter& text) {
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
void write_game_result(PgnWriter& pgn, int16_t result);
