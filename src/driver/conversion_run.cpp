#include "driver/conversion_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string>

#include "charset/charset_table.h"
#include "database/game_records.h"
#include "database/name_library.h"
#include "database/process_exit.h"
#include "driver/command_line.h"
#include "driver/file_naming.h"
#include "driver/interruption.h"
#include "pgn/pgn_writer.h"
#include "driver/progress_counter.h"
#include "driver/standard_replay.h"
#include "errordb/error_database.h"
#include "replay/line_tables.h"
#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/san_writer.h"
#include "replay/slot_move.h"

namespace {

// Everything one run holds, from the opened files to the board; one of each
// serves every game in turn.
struct RunState {
  RunState(OutputFile& console_stream, InterruptionHandlers& signal_handlers)
      : console(console_stream),
        progress(make_progress_counter(console_stream)),
        handlers(signal_handlers) {}

  OutputFile& console;
  ProgressCounter progress;
  InterruptionHandlers& handlers;
  const InterruptionNote& interruption = interruption_note();
  CommandLine command;
  std::string database_path;
  std::string source_base_name;
  std::string error_base_name;

  SourceDatabase source;
  NameLibrary library;
  CharsetTable charset;  // with -c: the names' charset in UTF-8
  TagValueCache tag_values;
  PgnWriter pgn;                        // its path is the output's name in messages
  bool pgn_to_standard_output = false;  // -o -
  ErrorDatabase errors;

  uint32_t game_count = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t game_number = 0;
  uint32_t games_converted = 0;
  uint32_t games_with_error = 0;

  GameHeader header;
  ScoreBuffer score;
  Position position{};
  DecoderState decoder;
  PawnSlotMemory pawn_slots;
  MoveReport report{};
};

void open_source(InputFile& file, const std::string& path) {
  if (!file.open(path)) fail_open(path, errno);
}

void derive_paths(RunState& run) {
  run.database_path = force_bfi_extension(run.command.database_argument);
  run.source_base_name = base_name_of(run.database_path);
  SourceDatabase& source = run.source;
  source.bfi_path = run.database_path;
  source.bgh_path = run.source_base_name + ".bgh";
  source.bba_path = run.source_base_name + ".bba";
  source.bgb_path = run.source_base_name + ".bgb";
  source.lib_path = run.source_base_name + ".lib";
  const RunSettings& settings = run.command.settings;
  run.pgn_to_standard_output = settings.has_output && settings.output_argument == "-";
  if (run.pgn_to_standard_output) {
    run.pgn.path = "<standard output>";
  } else {
    run.pgn.path = settings.has_output ? settings.output_argument : run.source_base_name + ".pgn";
  }
  run.pgn.export_format = settings.standard_export;
  if (run.command.settings.save_errors) {
    run.error_base_name =
        base_name_of(force_bfi_extension(run.command.settings.error_base_argument));
  }
}

// With the PGN on standard output, every console text goes to standard
// error instead, in the same order.
void move_console_to_standard_error(RunState& run) {
  run.console.attach(STDERR_FILENO);
  follow_console(run.progress);
}

// Neither the error database nor the output may be created over a file the
// run reads, nor the output over the error database.
void refuse_overwrites(RunState& run) {
  const RunSettings& settings = run.command.settings;
  if (settings.save_errors) {
    const std::string output_file = run.pgn_to_standard_output ? std::string() : run.pgn.path;
    std::string overwrite =
        find_source_overwrite(run.source_base_name, run.error_base_name, output_file);
    if (!overwrite.empty()) stop_run(overwrite);
  }
  if (settings.has_output) {
    RunOutput output{run.pgn.path, run.pgn_to_standard_output ? std::string() : run.pgn.path,
                     STDOUT_FILENO};
    std::string overwrite = find_output_overwrite(output, run.source_base_name,
                                                  settings.save_errors ? run.error_base_name : "");
    if (!overwrite.empty()) stop_run(overwrite);
  }
}

void print_ranges(RunState& run) {
  const RunSettings& settings = run.command.settings;
  OutputFile& console = run.console;
  if (run.command.options_consumed) {
    console.put("The requested games range ");
    console.put_signed(settings.first_game);
    console.put(" - ");
    console.put_signed(settings.last_game);
    console.put("\n");
  }
  // Compared as unsigned values: a negative first game is a huge one.
  uint32_t first = static_cast<uint32_t>(settings.first_game);
  uint32_t last = static_cast<uint32_t>(settings.last_game);
  if (first == 0 || first > run.game_count) first = 1;
  if (last < first || last > run.game_count) last = run.game_count;
  run.first = first;
  run.last = last;
  console.put("Games from ");
  console.put_unsigned(first);
  console.put(" to ");
  console.put_unsigned(last);
  console.put(" will be converted (");
  console.put_unsigned(run.game_count);
  console.put(" games in ");
  console.put(run.database_path);
  console.put(")\n");
}

void open_remaining_files(RunState& run) {
  SourceDatabase& source = run.source;
  open_source(source.bgh, source.bgh_path);
  if (run.pgn_to_standard_output) {
    run.pgn.file.attach(STDOUT_FILENO);
  } else if (!run.pgn.file.create(run.pgn.path)) {
    fail_open(run.pgn.path, errno);
  }
  open_source(source.bba, source.bba_path);
  open_source(source.bgb, source.bgb_path);
  take_score_file_size(source);
  open_source(source.lib, source.lib_path);
  // Names are looked up all over the library; held in memory, a lookup costs
  // no system call. The file is read as before when it is very large.
  source.lib.preload(64u << 20);
}

// The PGN could not be written. A reader that closed its pipe (`| head`) has
// had all it wanted, and nobody reads a message: the run ends at once without
// a word, its error database finished as at the end of a run.
[[noreturn, gnu::cold, gnu::noinline]] void fail_pgn_write(RunState& run) {
  if (run.pgn.file.error_number() != EPIPE) fail_write(run.pgn.path);
  // Once the games are over it is finished already.
  if (run.errors.created && run.errors.bfi.is_open()) {
    finish_error_database(run.errors, run.games_with_error);
  }
  throw ProcessExit{1, {}, {}};
}

[[gnu::cold, gnu::noinline]] void print_report(RunState& run) {
  settle_progress(run.progress);
  run.console.put(std::string_view(run.report.text, run.report.length));
}

// Where a game's replay stands between two half-moves.
struct ReplayPoint {
  uint16_t cursor;    // the next score byte
  uint64_t occupied;  // the board's occupancy bits
  char* text;         // where the next movetext byte goes
  int32_t error_count;
};

// A half-move that is not a plain one (see play_slot_move), played the
// general way: decoded, written, tested and applied, its report printed and
// a wrong move stopping the run. False when the game ends there. Kept apart,
// so that the plain half-moves' loop has the registers to itself.
[[gnu::noinline, gnu::flatten]] bool play_general_half_move(RunState& run, MovetextWriter text,
                                                            ReplayPoint& point, int32_t index,
                                                            uint8_t side) {
  const RunSettings& settings = run.command.settings;
  const ReplayRules rules{settings.ignore_errors, settings.max_errors};
  const std::span<const uint8_t> score(run.score.bytes, run.score.length);
  Move move;
  if (!decode_move(score, point.cursor, run.position, side, run.decoder, move)) return false;
  // Already in range (a type 0..7, squares 0..63); said here once, it lets
  // the compiler drop the range masks of every table lookup that follows.
  move.piece &= 7;
  move.from &= 63;
  move.to &= 63;
  // The SAN and the move's test both judge the position before the move.
  text.at = point.text;
  write_san_move(text, run.position, side, point.occupied, move);
  point.text = text.at;
  point.error_count += apply_move(run.position, side, point.occupied, move,
                                  static_cast<int16_t>(index), rules, run.report);
  run.pawn_slots = pawn_slot_memory_of(run.position);
  if (run.report.length > 0) print_report(run);
  if (run.report.stop_run) {
    // What was written, the wrong move's SAN included, stays in the .pgn.
    commit_movetext(text);
    throw ProcessExit{1, {}, {}};
  }
  return true;
}

// Replays the score half-move by half-move, writing each SAN; returns the
// game's error count.
[[gnu::flatten]] int32_t replay_game(RunState& run) {
  const int16_t max_errors = run.command.settings.max_errors;
  setup_start_position(run.position, run.decoder);
  run.pawn_slots = pawn_slot_memory_of(run.position);
  // The decoder takes at least one byte per move, so a game never has more
  // half-moves than its score has bytes, whatever the header claims: past
  // that many the decoder has always ended the loop, and the bound changes
  // nothing but makes the movetext's room plain.
  int32_t half_move_limit = std::min(2 * static_cast<int32_t>(run.header.move_count),
                                     static_cast<int32_t>(ScoreBuffer::capacity) + 1);
  // The game goes on after a half-move while its errors stay below the
  // limit. A sound half-move adds none, so only the first can meet a limit
  // of 0 or less; after the others the test is made where the errors change.
  if (max_errors <= 0) half_move_limit = std::min(half_move_limit, 1);
  MovetextWriter text = reserve_movetext(run.pgn);
  // The occupancy is made once from the board, then kept up to date by every
  // move played.
  uint16_t cursor = 0;
  uint64_t occupied = occupancy_of(run.position);
  int32_t error_count = 0;
  // The half-move at `index`, played by `side`; false when the game ends there.
  const auto play_half_move = [&](int32_t index, uint8_t side) {
    write_move_prefix(text, index);
    // The score's span made afresh from the run's buffer: its bounds then come
    // from memory each time rather than taking a register for the whole game.
    const std::span<const uint8_t> score(run.score.bytes, run.score.length);
    if (char* end = play_slot_move(run.position, side, occupied, score, cursor, run.decoder,
                                   run.pawn_slots, text.at)) [[likely]] {
      *end = ' ';
      text.at = end + 1;
      return true;
    }
    ReplayPoint point{cursor, occupied, text.at, error_count};
    const bool played = play_general_half_move(run, text, point, index, side);
    cursor = point.cursor;
    occupied = point.occupied;
    text.at = point.text;
    error_count = point.error_count;
    return played && error_count < max_errors;
  };
  // Every half-move that does not end the game is played and hands the move
  // to the other side (a move that is not played ends the game), so White
  // moves at even indexes and Black at odd ones. Taken in pairs, each half
  // is compiled for its own side and its own kind of move prefix.
  // The number of White's half-moves within the limit, and of Black's.
  const int32_t white_moves = (half_move_limit + 1) / 2;
  const int32_t black_moves = half_move_limit / 2;
  for (int32_t pair = 0; pair < white_moves; ++pair) {
    if (!play_half_move(2 * pair, colour_white)) break;
    if (pair >= black_moves || !play_half_move(2 * pair + 1, colour_black)) break;
  }
  commit_movetext(text);
  return error_count;
}

void convert_game(RunState& run, NameSource& names) {
  show_progress(run.progress, run.game_number);
  write_tag_section(run.pgn, run.header, names);
  read_game_score(run.source, run.score);
  start_movetext(run.pgn);
  int32_t error_count = 0;
  if (run.pgn.export_format) {
    const RunSettings& settings = run.command.settings;
    StandardReplay game{run.position, run.decoder, run.score,  run.header,
                        {settings.ignore_errors, settings.max_errors},
                        run.report,   run.progress, run.pgn};
    error_count = replay_standard_game(game);
  } else {
    error_count = replay_game(run);
    write_game_result(run.pgn, run.header.result);
  }
  if (!run.pgn.file.ok()) fail_pgn_write(run);
  if (error_count > 0) {
    ++run.games_with_error;
    if (run.command.settings.save_errors) {
      settle_progress(run.progress);
      ExportedGame game{run.header, run.score, run.game_number, run.game_count,
                        run.games_with_error};
      export_error_game(run.errors, run.source.lib, run.source.bfi, run.source_base_name,
                        run.error_base_name, game, run.console);
    }
  }
  ++run.games_converted;
  ++run.game_number;
}

void convert(RunState& run, int argc, char** argv) {
  run.command = parse_command_line(argc, argv);
  derive_paths(run);
  if (run.pgn_to_standard_output) move_console_to_standard_error(run);
  // A closed pipe must not end the process before the error database is
  // finished: with -o it shows as a failed write instead.
  run.handlers.install(run.command.settings.has_output);
  print_banner(run.console, run.database_path, run.pgn.path);
  if (const std::string& charset = run.command.settings.charset; !charset.empty()) {
    if (!build_charset_table(charset, run.charset)) {
      stop_run("\nUnknown character set " + charset + "\n");
    }
    run.tag_values.charset = &run.charset;
  }
  refuse_overwrites(run);
  open_source(run.source.bfi, run.source.bfi_path);
  run.game_count = read_game_count(run.source);
  print_ranges(run);
  open_remaining_files(run);
  load_name_library(run.source.lib, run.source.lib_path, run.library, run.console);
  uint64_t library_size = 0;  // stays 0 when the size cannot be told
  (void)run.source.lib.size(library_size);
  reserve_tag_values(run.tag_values, library_size);
  seek_first_game(run.source, run.first);

  NameSource names{run.source.lib, run.source.lib_path, run.library, run.tag_values};
  run.game_number = run.first;
  // A stop signal is looked at between games: the game in progress is
  // finished, and the run then ends as after its last game.
  while (run.interruption == 0 && read_game_header(run.source, run.header) &&
         run.game_number <= run.last) {
    convert_game(run, names);
  }
  settle_progress(run.progress);
  if (run.errors.created) finish_error_database(run.errors, run.games_with_error);
  if (!run.pgn.file.close()) fail_pgn_write(run);

  OutputFile& console = run.console;
  console.put("\nThere were ");
  console.put_unsigned(run.games_converted);
  console.put(" games converted\n           ");
  console.put_unsigned(run.games_with_error);
  console.put(" of them with error\n");
  if (run.interruption != 0) throw ProcessExit{128 + run.interruption, "Interrupted\n", {}};
}

void write_error_text(const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t done = ::write(2, data, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    left -= static_cast<size_t>(done);
  }
}

}  // namespace

int run_program(int argc, char** argv, OutputFile& console) {
  // Outlives the run's state: the texts of an early end are written while
  // the handlers are still in place.
  InterruptionHandlers handlers;
  auto run = std::make_unique<RunState>(console, handlers);
  try {
    convert(*run, argc, argv);
  } catch (ProcessExit& exit) {
    if (exit.status != 0) settle_progress(run->progress);
    // Unwinding first closes the .pgn and the error database, so all they
    // were given is on disk before the message appears.
    run.reset();
    console.put(exit.console_text);
    console.flush();
    if (!exit.system_text.empty()) write_error_text(exit.system_text);
    return exit.status;
  }
  console.flush();
  return 0;
}
