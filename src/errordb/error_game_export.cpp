// Appending one game with errors to the error database: header, score,
// capture list and its share of the bit files, then the game count anew.
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/byte_order.h"
#include "database/input_file.h"
#include "common/process_exit.h"
#include "errordb/error_database.h"

namespace {

// The most of one capture list that the error database receives.
constexpr uint32_t capture_list_room = 27;
// A bit file holds one byte per started group of this many games.
constexpr uint32_t games_per_bit_byte = 8;

struct CaptureRange {
  uint32_t start = 0;
  uint32_t end = 0;
};

void append(ErrorFile& file, const void* data, size_t count) {
  if (!file.write(data, count)) fail_write("");
}

void append_u32(ErrorFile& file, uint32_t value) {
  uint8_t bytes[4];
  store_u32le(bytes, value);
  append(file, bytes, sizeof bytes);
}

// The game's capture list runs from its ".bma" entry to the next one, or for
// the last game of the source to the end of ".bgm". Leaves `bgm` open and
// positioned at the list's start.
CaptureRange find_capture_list(const std::string& source_base_name, const ExportedGame& game,
                               InputFile& bgm, const std::string& bgm_path) {
  CaptureRange range;
  {
    std::string bma_path = source_base_name + ".bma";
    InputFile bma(64);
    if (!bma.open(bma_path)) fail_open(bma_path, errno);
    // 64-bit arithmetic: game 0 or a huge number seeks far past the end and
    // then reads short instead of wrapping round to an earlier entry.
    uint64_t entry = static_cast<uint64_t>(static_cast<uint32_t>(game.game_number - 1)) * 4;
    uint8_t bytes[4];
    if (!bma.seek(static_cast<int64_t>(entry)) || bma.read(bytes, 4) != 4) fail_read(bma_path);
    range.start = load_u32le(bytes);
    if (game.game_number < game.game_count) {
      if (bma.read(bytes, 4) != 4) fail_read(bma_path);
      range.end = load_u32le(bytes);
    }
  }
  if (!bgm.open(bgm_path)) fail_open(bgm_path, errno);
  // The run never passes the source's last game; should it, that game's list
  // also ends at the end of ".bgm".
  if (game.game_number >= game.game_count) {
    uint64_t size = 0;
    if (!bgm.seek_end(size)) fail_read(bgm_path);
    range.end = static_cast<uint32_t>(size);
  }
  if (!bgm.seek(range.start)) fail_read(bgm_path);
  return range;
}

void export_capture_list(ErrorDatabase& db, const std::string& source_base_name,
                         const ExportedGame& game, OutputFile& console) {
  std::string bgm_path = source_base_name + ".bgm";
  InputFile bgm(64);
  CaptureRange range = find_capture_list(source_base_name, game, bgm, bgm_path);

  if (static_cast<uint64_t>(range.end) > static_cast<uint64_t>(range.start) + capture_list_room) {
    console.put("\nThe list of captures is suspiciously long (");
    console.put_unsigned(range.end);
    console.put("-");
    console.put_unsigned(range.start);
    console.put(")\n");
    console.put(" (It has been truncated to 27 bytes)\n");
    range.end = range.start + capture_list_room;  // wraps like the offsets do
  }
  // A list that ends before it starts is a short read of ".bgm".
  if (range.end < range.start) fail_read(bgm_path);
  uint32_t length = range.end - range.start;
  db.error_capture_offset += length;

  uint8_t list[capture_list_room];
  if (bgm.read(list, length) != length) fail_read(bgm_path);
  bgm.close();
  append(db.bgm, list, length);
}

}  // namespace

void export_error_game(ErrorDatabase& db, InputFile& source_lib, InputFile& source_bfi,
                       const std::string& source_base_name, const std::string& error_base_name,
                       const ExportedGame& game, OutputFile& console) {
  if (!db.created) {
    create_error_database(db, source_lib, source_bfi, source_base_name, error_base_name);
  }
  append(db.bgh, game.header.bytes, GameHeader::size);

  // The reader never delivers more than the buffer holds; the bound keeps a
  // wrong length from reading past it.
  uint32_t score_length =
      game.score.length < ScoreBuffer::capacity ? game.score.length : ScoreBuffer::capacity;
  append_u32(db.bba, db.error_score_offset);
  db.error_score_offset += score_length;
  append(db.bgb, game.score.bytes, score_length);

  append_u32(db.bma, db.error_capture_offset);
  export_capture_list(db, source_base_name, game, console);

  if (game.games_with_error % games_per_bit_byte == 1) {
    const uint8_t group_byte = 0;
    for (ErrorFile* bits : {&db.bic, &db.bid, &db.bim, &db.bis}) append(*bits, &group_byte, 1);
  }
  write_error_game_count(db, game.games_with_error);
}
