// One game's text: its tag section, movetext and result, written by one
// converter. The single-threaded run has one converter, which writes to the
// output itself; the parallel run has one per worker, each writing into
// held text that the run then hands on in order. A converter owns all that
// changes while a game is converted (the board, the decoder, the cache of
// tag values, its reader of the name library) and only reads what the run
// shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "charset/charset_table.h"
#include "common/process_exit.h"
#include "database/game_records.h"
#include "database/input_file.h"
#include "database/name_library.h"
#include "game/report_sink.h"
#include "pgn/pgn_writer.h"
#include "replay/move_application.h"
#include "replay/position.h"
#include "replay/slot_move.h"

// What every converter reads and none changes.
struct ConversionSetup {
  ReplayRules rules;           // -i and -m
  bool export_format = false;  // -s
  const NameLibrary* library = nullptr;
  const std::string* lib_path = nullptr;
  const CharsetTable* charset = nullptr;  // -c, or none
  const NameCharsets* name_charsets = nullptr;  // -c auto: names read otherwise
  uint64_t library_size = 0;
};

struct GameConverter {
  GameConverter(const ConversionSetup& setup, InputFile& lib, PgnOutput* pgn, ReportSink reports);

  const ConversionSetup& setup;
  ReplayRules rules;
  PgnOutput* pgn;      // where the game's text goes
  ReportSink reports;  // where its console texts go
  TagValueCache tag_values;
  NameSource names;

  // The game being converted, read into place by whoever reads the games.
  GameHeader header;
  ScoreBuffer score;

  // From the start of a cache line: the replay reads the board 16 bytes at
  // a time, and a read across two lines costs more.
  alignas(64) Position position{};
  DecoderState decoder;
  PawnSlotMemory pawn_slots;
  MoveReport report{};
};

// Writes the game in `header` and `score` and returns its error count. A
// failure met reading the score (`score_failure`) is raised after the tag
// section, where the run meets it. Raises ProcessExit where the run must end
// (a broken name library, a wrong move without -i), after committing all
// that was written before it.
int32_t convert_game_text(GameConverter& converter, const ProcessExit* score_failure);
