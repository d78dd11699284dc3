// What one conversion run holds, split by what each part of the run needs:
// the names it derives from the command line, the source it reads, the
// files it writes, and its count of games. One of each serves every game in
// turn; the parallel run's workers read only `RunInput::setup` and the
// library through converters of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "charset/charset_table.h"
#include "common/process_exit.h"
#include "database/game_records.h"
#include "database/name_library.h"
#include "database/output_file.h"
#include "driver/charset_choice.h"
#include "driver/command_line.h"
#include "driver/progress_counter.h"
#include "errordb/error_database.h"
#include "game/game_conversion.h"
#include "pgn/pgn_writer.h"
#include "platform/interruption.h"

// The command line and the names derived from it.
struct RunPaths {
  CommandLine command;
  std::string database_path;
  std::string source_base_name;
  std::string error_base_name;
};

// What the games are read from, and what every game's converter reads.
// The converters of the parallel run read what follows `source` while the
// reading thread moves through `source`: the two lie on cache lines of
// their own, or every game read would take the line from the converters'
// caches.
struct RunInput {
  SourceDatabase source;
  alignas(64) NameLibrary library;
  CharsetTable charset;            // with -c NAME: the names' charset in UTF-8
  LibraryCharsets found_charsets;  // with -c auto
  ConversionSetup setup;           // what every game's converter reads
};

// What the run writes.
struct RunWriting {
  PgnOutput pgn;                        // its path is the output's name in messages
  bool pgn_to_standard_output = false;  // -o -
  ErrorDatabase errors;
};

// The range and the games done so far.
struct RunTally {
  uint32_t game_count = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t game_number = 0;  // the next game to hand on
  uint32_t games_converted = 0;
  uint32_t games_with_error = 0;
};

struct RunState {
  RunState(OutputFile& console_stream, InterruptionHandlers& signal_handlers)
      : console(console_stream),
        progress(make_progress_counter(console_stream)),
        handlers(signal_handlers) {}

  OutputFile& console;
  ProgressCounter progress;
  InterruptionHandlers& handlers;
  const InterruptionNote& interruption = interruption_note();
  RunPaths paths;
  RunInput input;
  alignas(64) RunWriting output;  // apart from `input`, see there
  RunTally tally;
};

// A game converted: counted, and with errors handed to the error database.
// False when the run is to stop here, at a stop signal.
bool finish_game(RunState& run, const GameHeader& header, const ScoreBuffer& score,
                 int32_t error_count);

// The game's score, or the failure met reading it, which the game's
// conversion raises where the run meets it, after the tag section.
// `bytes` has room for ScoreBuffer::capacity; `length` is set only when
// the score is read.
bool read_score(SourceDatabase& source, uint8_t* bytes, uint16_t& length,
                std::optional<ProcessExit>& failure);

// Every game of the range on `jobs` threads: read in blocks, converted by
// the threads, each with a converter of its own, and handed on in order.
void convert_games(RunState& run, size_t jobs);
