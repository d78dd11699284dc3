// The game files of a Tesmar database: the game count in ".bfi", the 24-byte
// headers of ".bgh", the score offsets of ".bba" and the scores of ".bgb",
// read strictly forward from the first game of a range.
#pragma once

#include <cstdint>
#include <string>

#include "database/input_file.h"

// One ".bgh" record, 24 bytes, little-endian:
//   0 white  2 black  4 result  6 year  8 site  10 event  12 round  14 --
//   16 eco  18 -- -- 22 move_count
struct GameHeader {
  static constexpr int size = 24;
  uint8_t bytes[size] = {};  // the record as stored; copied unchanged on export
  uint16_t white_name = 0;
  uint16_t black_name = 0;
  int16_t result = 0;
  int16_t year = 0;
  uint16_t site_name = 0;
  uint16_t event_name = 0;
  int16_t round = 0;
  uint16_t eco = 0;
  int16_t move_count = 0;
};

// Room for one game's score. Bytes past `length` keep what earlier games left.
struct ScoreBuffer {
  static constexpr uint32_t capacity = 4096;
  uint8_t bytes[capacity] = {};
  uint16_t length = 0;
};

// The open source files and the reader's place in them.
struct SourceDatabase {
  std::string bfi_path, bgh_path, bba_path, bgb_path, lib_path;
  InputFile bfi{4096};
  InputFile bgh{96 * 1024};
  InputFile bba{64 * 1024};
  InputFile bgb{256 * 1024};
  InputFile lib{4096};
  uint32_t score_start = 0;      // first byte of the current game's score
  uint32_t score_next = 0;       // first byte of the next game's score
  uint32_t score_file_size = 0;  // ".bgb" size, taken once when it is opened
};

void decode_game_header(GameHeader& header);  // fills the fields from `bytes`

// The unsigned 32-bit count at offset 49 of ".bfi".
uint32_t read_game_count(SourceDatabase& db);
// Takes `score_file_size` from the open ".bgb".
void take_score_file_size(SourceDatabase& db);
// Positions ".bba" and ".bgh" at game `first` (1-based).
void seek_first_game(SourceDatabase& db, uint32_t first);
// The next header; false at the end of ".bgh" (a partial record included).
bool read_game_header(SourceDatabase& db, GameHeader& header);
// The next game's score into `score`; returns its length, 1 to 4096.
uint16_t read_game_score(SourceDatabase& db, ScoreBuffer& score);
// The same into `bytes`, which has room for ScoreBuffer::capacity bytes.
uint16_t read_game_score(SourceDatabase& db, uint8_t* bytes);
