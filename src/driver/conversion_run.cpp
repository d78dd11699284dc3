#include "driver/conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "charset/charset_table.h"
#include "common/process_exit.h"
#include "database/game_records.h"
#include "database/name_library.h"
#include "driver/command_line.h"
#include "driver/file_naming.h"
#include "driver/progress_counter.h"
#include "driver/run_state.h"
#include "driver/source_overwrite.h"
#include "errordb/error_database.h"
#include "game/game_conversion.h"
#include "pgn/pgn_writer.h"
#include "platform/interruption.h"
#include "platform/platform.h"

namespace {

void open_source(InputFile& file, const std::string& path) {
  if (!file.open(path)) fail_open(path, errno);
}

void derive_paths(RunState& run) {
  run.paths.database_path = force_bfi_extension(run.paths.command.database_argument);
  run.paths.source_base_name = base_name_of(run.paths.database_path);
  SourceDatabase& source = run.input.source;
  source.bfi_path = run.paths.database_path;
  source.bgh_path = run.paths.source_base_name + ".bgh";
  source.bba_path = run.paths.source_base_name + ".bba";
  source.bgb_path = run.paths.source_base_name + ".bgb";
  source.lib_path = run.paths.source_base_name + ".lib";
  const RunSettings& settings = run.paths.command.settings;
  run.output.pgn_to_standard_output = settings.has_output && settings.output_argument == "-";
  if (run.output.pgn_to_standard_output) {
    run.output.pgn.path = "<standard output>";
  } else {
    run.output.pgn.path =
        settings.has_output ? settings.output_argument : run.paths.source_base_name + ".pgn";
  }
  run.output.pgn.export_format = settings.standard_export;
  if (run.paths.command.settings.save_errors) {
    run.paths.error_base_name =
        base_name_of(force_bfi_extension(run.paths.command.settings.error_base_argument));
  }
}

// With the PGN on standard output, every console text goes to standard
// error instead, in the same order.
void move_console_to_standard_error(RunState& run) {
  run.console.attach(platform::standard_error());
  follow_console(run.progress);
}

// Neither the error database nor the output may be created over a file the
// run reads, nor the output over the error database.
void refuse_overwrites(RunState& run) {
  const RunSettings& settings = run.paths.command.settings;
  if (settings.save_errors) {
    const std::string output_file =
        run.output.pgn_to_standard_output ? std::string() : run.output.pgn.path;
    std::string overwrite =
        find_source_overwrite(run.paths.source_base_name, run.paths.error_base_name, output_file);
    if (!overwrite.empty()) stop_run(overwrite);
  }
  if (settings.has_output) {
    RunOutput output{run.output.pgn.path,
                     run.output.pgn_to_standard_output ? std::string() : run.output.pgn.path,
                     platform::standard_output()};
    std::string overwrite = find_output_overwrite(
        output, run.paths.source_base_name, settings.save_errors ? run.paths.error_base_name : "");
    if (!overwrite.empty()) stop_run(overwrite);
  }
}

void print_ranges(RunState& run) {
  const RunSettings& settings = run.paths.command.settings;
  OutputFile& console = run.console;
  if (run.paths.command.options_consumed) {
    console.put("The requested games range ");
    console.put_signed(settings.first_game);
    console.put(" - ");
    console.put_signed(settings.last_game);
    console.put("\n");
  }
  // Compared as unsigned values: a negative first game is a huge one.
  uint32_t first = static_cast<uint32_t>(settings.first_game);
  uint32_t last = static_cast<uint32_t>(settings.last_game);
  if (first == 0 || first > run.tally.game_count) first = 1;
  if (last < first || last > run.tally.game_count) last = run.tally.game_count;
  run.tally.first = first;
  run.tally.last = last;
  console.put("Games from ");
  console.put_unsigned(first);
  console.put(" to ");
  console.put_unsigned(last);
  console.put(" will be converted (");
  console.put_unsigned(run.tally.game_count);
  console.put(" games in ");
  console.put(run.paths.database_path);
  console.put(")\n");
}

void open_remaining_files(RunState& run) {
  SourceDatabase& source = run.input.source;
  open_source(source.bgh, source.bgh_path);
  if (run.output.pgn_to_standard_output) {
    run.output.pgn.file.attach(platform::standard_output());
  } else if (!run.output.pgn.file.create(run.output.pgn.path)) {
    fail_open(run.output.pgn.path, errno);
  }
  open_source(source.bba, source.bba_path);
  open_source(source.bgb, source.bgb_path);
  take_score_file_size(source);
  open_source(source.lib, source.lib_path);
  // Names are looked up all over the library: it is read once into memory
  // when it can be, so that a lookup costs no system call and every thread
  // reads the one copy. The scores are read in turn through the buffer; a
  // file that shrinks or fails under the run then gives a short read.
  source.lib.preload(64u << 20);
}

// The PGN could not be written. A reader that closed its pipe (`| head`) has
// had all it wanted, and nobody reads a message: the run ends at once without
// a word, its error database finished as at the end of a run.
[[noreturn, gnu::cold, gnu::noinline]] void fail_pgn_write(RunState& run) {
  if (run.output.pgn.file.error_number() != EPIPE) fail_write(run.output.pgn.path);
  // Once the games are over it is finished already.
  if (run.output.errors.created && run.output.errors.bfi.is_open()) {
    finish_error_database(run.output.errors, run.tally.games_with_error);
  }
  throw ProcessExit{1, {}, {}};
}

}  // namespace

bool finish_game(RunState& run, const GameHeader& header, const ScoreBuffer& score,
                 int32_t error_count) {
  if (!run.output.pgn.file.ok()) fail_pgn_write(run);
  if (error_count > 0) {
    ++run.tally.games_with_error;
    if (run.paths.command.settings.save_errors) {
      settle_progress(run.progress);
      ExportedGame game{header, score, run.tally.game_number, run.tally.game_count,
                        run.tally.games_with_error};
      export_error_game(run.output.errors, run.input.source.lib, run.input.source.bfi,
                        run.paths.source_base_name, run.paths.error_base_name, game, run.console);
    }
  }
  ++run.tally.games_converted;
  ++run.tally.game_number;
  // A stop signal is looked at between games: the game in progress is
  // finished, and the run then ends as after its last game.
  return run.interruption == 0;
}

bool read_score(SourceDatabase& source, uint8_t* bytes, uint16_t& length,
                std::optional<ProcessExit>& failure) {
  try {
    length = read_game_score(source, bytes);
    return true;
  } catch (ProcessExit& exit) {
    failure = std::move(exit);
    return false;
  }
}

namespace {

void convert(RunState& run, int argc, char** argv) {
  run.paths.command = parse_command_line(argc, argv);
  derive_paths(run);
  if (run.output.pgn_to_standard_output) move_console_to_standard_error(run);
  // A closed pipe must not end the process before the error database is
  // finished: with -o it shows as a failed write instead.
  run.handlers.install(run.paths.command.settings.has_output);
  print_banner(run.console, run.paths.database_path, run.output.pgn.path);
  const RunSettings& settings = run.paths.command.settings;
  const bool detect_charset = is_automatic_charset(settings.charset);
  if (!settings.charset.empty() && !detect_charset) {
    if (!charset_table_named(settings.charset, run.input.charset)) {
      stop_run("\nUnknown character set " + settings.charset + "\n");
    }
    run.input.setup.charset = &run.input.charset;
  }
  refuse_overwrites(run);
  open_source(run.input.source.bfi, run.input.source.bfi_path);
  run.tally.game_count = read_game_count(run.input.source);
  print_ranges(run);
  open_remaining_files(run);
  load_name_library(run.input.source.lib, run.input.source.lib_path, run.input.library,
                    run.console);
  if (detect_charset) {
    RunInput& input = run.input;
    input.found_charsets = detect_library_charset(input.source.lib, input.library);
    print_detected_charset(run.console, input.found_charsets);
    input.setup.charset = table_of(input.found_charsets.detected);
    if (!input.found_charsets.other_names.empty()) {
      input.setup.name_charsets = &input.found_charsets.others;
    }
  }
  run.input.setup.rules = {settings.ignore_errors, settings.max_errors};
  run.input.setup.export_format = settings.standard_export;
  run.input.setup.library = &run.input.library;
  run.input.setup.lib_path = &run.input.source.lib_path;
  (void)run.input.source.lib.size(run.input.setup.library_size);  // stays 0 when it cannot be told
  seek_first_game(run.input.source, run.tally.first);

  run.tally.game_number = run.tally.first;
  convert_games(run, conversion_threads(settings));
  settle_progress(run.progress);
  if (run.output.errors.created)
    finish_error_database(run.output.errors, run.tally.games_with_error);
  if (!run.output.pgn.file.close()) fail_pgn_write(run);

  OutputFile& console = run.console;
  console.put("\nThere were ");
  console.put_unsigned(run.tally.games_converted);
  console.put(" games converted\n           ");
  console.put_unsigned(run.tally.games_with_error);
  console.put(" of them with error\n");
  if (run.interruption != 0) throw ProcessExit{128 + run.interruption, "Interrupted\n", {}};
}

void write_error_text(const std::string& text) {
  int ignored = 0;
  (void)platform::write_all(platform::standard_error(), text.data(), text.size(), ignored);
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
