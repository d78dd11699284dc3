// The error database: a second Tesmar database that receives every game with
// errors, created from the source's library, information file and file heads
// at the first export, appended to game by game, and given its game count at
// the end of the run. The count on disk follows the games as they are
// written, so a run killed outright leaves a database that claims no game it
// does not hold.
#pragma once

#include <cstdint>
#include <string>

#include "database/game_records.h"
#include "database/input_file.h"
#include "database/output_file.h"
#include "errordb/error_file.h"

// State of the error database. Its ten streams stay open from creation to
// finish_error_database; should the run stop before that, destroying the
// struct flushes and closes them, so what was written stays.
struct ErrorDatabase {
  bool created = false;               // error_database_created
  uint32_t error_score_offset = 0;    // where the next score starts in ".bgb"
  uint32_t error_capture_offset = 0;  // where the next capture list starts in ".bgm"
  ErrorFile bfi{4 * 1024};
  ErrorFile bic{4 * 1024}, bid{4 * 1024}, bim{4 * 1024}, bis{4 * 1024};  // the bit files
  ErrorFile bba{16 * 1024}, bma{16 * 1024};
  ErrorFile bgb{64 * 1024}, bgh{32 * 1024}, bgm{16 * 1024};
};

// What the run hands over for one game with errors.
struct ExportedGame {
  const GameHeader& header;
  const ScoreBuffer& score;
  uint32_t game_number;       // the game's number in the source database
  uint32_t game_count;        // games in the source database
  uint32_t games_with_error;  // including this game
};

// Creates the error database from the open source ".lib" and ".bfi" and the
// heads of the source's other files; sets `created` as its last step.
void create_error_database(ErrorDatabase& db, InputFile& source_lib, InputFile& source_bfi,
                           const std::string& source_base_name, const std::string& error_base_name);

// Appends one game, creating the database at the first call. Prints the two
// lines about an over-long capture list on `console`.
void export_error_game(ErrorDatabase& db, InputFile& source_lib, InputFile& source_bfi,
                       const std::string& source_base_name, const std::string& error_base_name,
                       const ExportedGame& game, OutputFile& console);

// Writes `games` as the game count of ".bfi" and the bit files, in place,
// once every game file has written out its buffer, so the count never runs
// ahead of the records. Creation writes 0, each export the new number.
void write_error_game_count(ErrorDatabase& db, uint32_t games);

// Writes the game count into ".bfi" and the bit files and closes all ten.
void finish_error_database(ErrorDatabase& db, uint32_t games_with_error);

// The database name written into the bit files: the last path component of
// the error base name, at most 10 characters.
std::string error_database_name(const std::string& error_base_name);
