// Every byte of the ".pgn": each game's tag section from its header and the
// name library, the movetext layout around the SAN texts, and the result.
#pragma once

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset/charset_table.h"
#include "charset/name_charsets.h"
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
  // With -c auto, the names read in another charset than `charset`.
  const NameCharsets* name_charsets = nullptr;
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

// The .pgn being written: its buffered file, its name in messages, and its
// layout. The writers of this folder and of the game's movetext write to it.
struct PgnOutput {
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

void write_tag_section(PgnOutput& pgn, const GameHeader& header, NameSource& names);
// Ends the last tag line. (In the export format the empty line before the
// movetext is the line break before its first token: see export_movetext.h.)
inline void start_movetext(PgnOutput& pgn) { pgn.file.put('\n'); }
void write_game_result(PgnOutput& pgn, int16_t result);
