/*
 * Walks a range of games forward: seek_first_game places the header and offset files, then each
 * header or score read moves on by one game. The end of one score is kept as the start of the
 * next, so scores have to be read for consecutive games, and take_score_file_size has to run
 * before the last one is reached.
 */
#include "database/game_records.h"

#include "common/byte_order.h"
#include "common/process_exit.h"

void decode_game_header(GameHeader& header) {
  const uint8_t* b = header.bytes;
  header.white_name = load_u16le(b + 0);
  header.black_name = load_u16le(b + 2);
  header.result = load_i16le(b + 4);
  header.year = load_i16le(b + 6);
  header.site_name = load_u16le(b + 8);
  header.event_name = load_u16le(b + 10);
  header.round = load_i16le(b + 12);
  header.eco = load_u16le(b + 16);
  header.move_count = load_i16le(b + 22);
}

uint32_t read_game_count(SourceDatabase& db) {
  uint8_t count[4];
  if (!db.bfi.seek(49) || db.bfi.read(count, 4) != 4) fail_read(db.bfi_path);
  return load_u32le(count);
}

void take_score_file_size(SourceDatabase& db) {
  uint64_t size = 0;
  if (!db.bgb.size(size)) fail_read(db.bgb_path);
  db.score_file_size = static_cast<uint32_t>(size);
}

void seek_first_game(SourceDatabase& db, uint32_t first) {
  // Exact 64-bit offsets: a first game far past the end seeks past the end
  // and then reads short.
  uint64_t index = static_cast<uint64_t>(first) - 1;
  // Reading this entry leaves ".bba" at the following one, which read_game_score takes as the
  // first score's end. For game 3 the index is 2: entry at byte 8, header at byte 48.
  uint8_t entry[4];
  if (!db.bba.seek(static_cast<int64_t>(index * 4)) || db.bba.read(entry, 4) != 4) {
    fail_read(db.bba_path);
  }
  db.score_next = load_u32le(entry);
  if (!db.bgh.seek(static_cast<int64_t>(index * GameHeader::size))) fail_read(db.bgh_path);
}

bool read_game_header(SourceDatabase& db, GameHeader& header) {
  // After a short read the decoded fields still hold the previous game's values.
  if (db.bgh.read(header.bytes, GameHeader::size) != GameHeader::size) return false;
  decode_game_header(header);
  return true;
}

uint16_t read_game_score(SourceDatabase& db, ScoreBuffer& score) {
  score.length = read_game_score(db, score.bytes);
  return score.length;
}

uint16_t read_game_score(SourceDatabase& db, uint8_t* bytes) {
  db.score_start = db.score_next;
  uint8_t entry[4];
  // No further entry: the last game's score runs to the end of ".bgb".
  db.score_next = db.bba.read(entry, 4) == 4 ? load_u32le(entry) : db.score_file_size;
  // The order test comes first so that the subtraction cannot wrap, and the capacity test keeps
  // the read inside `bytes`: 1000 to 5096 just fits, 1000 to 5097 stops the run.
  if (db.score_next <= db.score_start || db.score_next - db.score_start > ScoreBuffer::capacity) {
    stop_run("\nSuspisious range of game score, " + std::to_string(db.score_start) + " - " +
             std::to_string(db.score_next) + "\n");
  }
  uint32_t length = db.score_next - db.score_start;
  if (!db.bgb.seek(db.score_start) || db.bgb.read(bytes, length) != length) {
    fail_read(db.bgb_path);
  }
  return static_cast<uint16_t>(length);
}
