// Every byte of the ".pgn": each game's tag section from its header and the
// name library, the movetext layout around the SAN texts, and the result.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/game_records.h"
#include "database/name_library.h"
#include "database/output_file.h"
#include "replay/san_writer.h"

// Tag values of names, each looked up in the library once and kept ready to
// write (escaped and padded) for every later game that names it. The values
// lie back to back in one pool, each behind its 2-byte length.
struct TagValueCache {
  static constexpr int group_count = 3;  // players, sites, events
  static constexpr uint32_t unknown = UINT32_MAX;
  std::vector<uint32_t> offset[group_count];  // number -> offset in `pool`
  std::string pool;
};

// Makes room in the pool for about the library's size, so that the pool does
// not grow by copying itself (which would hold two copies at once); pages
// that no name reaches are never touched.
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
};

std::string_view result_text(int16_t result);
// The ECO tag text of `word` into `text` (room for 7); false when there is none.
bool format_eco(uint16_t word, char* text);
// A name as a PGN tag value: a zero byte ends the text, which is padded on
// the left with blanks to the name's length; '\' and '"' are escaped and
// control bytes become blanks.
std::string tag_value_of(const NameBuffer& name);

void write_tag_section(PgnWriter& pgn, const GameHeader& header, NameSource& names);
inline void start_movetext(PgnWriter& pgn) { pgn.file.put('\n'); }
// Room reserved for one half-move's text: the line break and the move number
// with its dot (at most 12 bytes), then the SAN and its blank (at most 9).
inline constexpr size_t half_move_room = 32;

// The line break before every eighth half-move and the move number before
// White's; written before the move is decoded, so they also stand when the
// score ends there. Returns where the SAN goes: the room after the prefix
// stays reserved for it.
inline char* write_move_prefix(PgnWriter& pgn, int32_t half_move_index) {
  char* const start = pgn.file.reserve(half_move_room);
  char* at = start;
  if (half_move_index % 8 == 0) *at++ = '\n';
  if (half_move_index % 2 == 0) {
    at = std::to_chars(at, at + 11, static_cast<uint32_t>(half_move_index / 2 + 1)).ptr;
    *at++ = '.';
  }
  pgn.file.commit(static_cast<size_t>(at - start));
  return at;
}

// The SAN of the move by `side`, the side to move, formatted straight into the
// room `write_move_prefix` left at `at`, and its blank.
inline void write_san_move(PgnWriter& pgn, char* at, const Position& position, uint8_t side,
                           uint64_t occupied, const Move& move) {
  char* end = write_san(position, side, occupied, move, at);
  *end = ' ';
  pgn.file.commit(static_cast<size_t>(end - at) + 1);
}
void write_game_result(PgnWriter& pgn, int16_t result);
