#include "driver/conversion_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "charset/charset_table.h"
#include "database/game_records.h"
#include "database/name_library.h"
#include "database/process_exit.h"
#include "driver/charset_choice.h"
#include "driver/command_line.h"
#include "driver/file_naming.h"
#include "driver/game_conversion.h"
#include "driver/interruption.h"
#include "driver/progress_counter.h"
#include "errordb/error_database.h"
#include "parallel/ordered_pipeline.h"
#include "pgn/pgn_writer.h"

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
  CharsetTable charset;                 // with -c: the names' charset in UTF-8, given or found
  LibraryCharsets found_charsets;       // with -c auto
  ConversionSetup setup;                // what every game's converter reads
  PgnWriter pgn;                        // its path is the output's name in messages
  bool pgn_to_standard_output = false;  // -o -
  ErrorDatabase errors;

  uint32_t game_count = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t game_number = 0;
  uint32_t games_converted = 0;
  uint32_t games_with_error = 0;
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
  // Names are looked up all over the library, and the scores are read in
  // turn: both are mapped, so that a lookup costs no system call and no
  // copy of the file is made, however many threads read it. One that cannot
  // be mapped is read as before, the library held in memory when it can.
  source.bgb.map();
  if (!source.lib.map()) source.lib.preload(64u << 20);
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

// A game converted: counted, and with errors handed to the error database.
// False when the run is to stop here, at a stop signal.
bool finish_game(RunState& run, const GameHeader& header, const ScoreBuffer& score,
                 int32_t error_count) {
  if (!run.pgn.file.ok()) fail_pgn_write(run);
  if (error_count > 0) {
    ++run.games_with_error;
    if (run.command.settings.save_errors) {
      settle_progress(run.progress);
      ExportedGame game{header, score, run.game_number, run.game_count, run.games_with_error};
      export_error_game(run.errors, run.source.lib, run.source.bfi, run.source_base_name,
                        run.error_base_name, game, run.console);
    }
  }
  ++run.games_converted;
  ++run.game_number;
  // A stop signal is looked at between games: the game in progress is
  // finished, and the run then ends as after its last game.
  return run.interruption == 0;
}

// The game's score, or the failure met reading it, which the game's
// conversion raises where the run meets it, after the tag section.
// `bytes` has room for ScoreBuffer::capacity; `length` is set only when
// the score is read.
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

// One thread: every game read, converted and written in turn.
void convert_in_turn(RunState& run) {
  GameConverter converter(run.setup, run.source.lib, &run.pgn, ReportSink{&run.progress, nullptr});
  std::optional<ProcessExit> score_failure;
  bool going_on = run.interruption == 0;
  while (going_on && read_game_header(run.source, converter.header) &&
         run.game_number <= run.last) {
    show_progress(run.progress, run.game_number);
    read_score(run.source, converter.score.bytes, converter.score.length, score_failure);
    const int32_t error_count =
        convert_game_text(converter, score_failure ? &*score_failure : nullptr);
    going_on = finish_game(run, converter.header, converter.score, error_count);
  }
}

// A block of games for the parallel run: read in order on the filling
// thread, converted by a worker into held text, and handed on in order on
// the run's thread. Large enough that handing blocks between threads costs
// little beside converting them (a block is several milliseconds of work),
// small enough that the blocks in flight hold a few megabytes; a shorter
// range is cut into smaller blocks, so that every worker has some.
struct GameBlock {
  static constexpr size_t most_games = 1024;
  static constexpr size_t fewest_games = 16;
  // Scores of this many bytes in all close a block early, so that a block's
  // text stays small however long its games.
  static constexpr size_t most_score_bytes = 128 * 1024;

  std::vector<GameHeader> headers;
  std::vector<uint32_t> score_ends;  // each game's end in `scores`
  // Room for the scores up to the limit and one more of the longest kind.
  std::unique_ptr<uint8_t[]> scores{new uint8_t[most_score_bytes + ScoreBuffer::capacity]};
  size_t score_bytes = 0;
  std::optional<ProcessExit> read_failure;  // met reading the last game's score

  PgnWriter pgn;        // held text of the games converted
  std::string console;  // their console texts
  OutputFile::HeldMark text_start;
  std::vector<OutputFile::HeldMark> text_marks;  // per game converted: the held mark at its end
  std::vector<size_t> console_ends;
  std::vector<int32_t> error_counts;
  std::optional<ProcessExit> failure;  // ended the game after the last converted

  GameBlock() { pgn.file.hold(); }
  std::span<const uint8_t> score_of(size_t game) const {
    const size_t begin = game == 0 ? 0 : score_ends[game - 1];
    return {scores.get() + begin, score_ends[game] - begin};
  }
};

// A score kept in a block, into a game's buffer (a game whose score could
// not be read has none).
void copy_score(std::span<const uint8_t> bytes, ScoreBuffer& score) {
  std::copy(bytes.begin(), bytes.end(), score.bytes);
  score.length = static_cast<uint16_t>(bytes.size());
}

// Reads the next games into `block`; false when there are none.
bool read_block(RunState& run, GameBlock& block, size_t games_per_block, uint32_t& next_number,
                bool& input_left, GameHeader& header) {
  block.headers.clear();
  block.score_ends.clear();
  block.score_bytes = 0;
  block.read_failure.reset();
  while (input_left && block.headers.size() < games_per_block &&
         block.score_bytes < GameBlock::most_score_bytes) {
    if (!read_game_header(run.source, header) || next_number > run.last) {
      input_left = false;
      break;
    }
    ++next_number;
    block.headers.push_back(header);
    uint16_t length = 0;
    // On a failure the game's turn raises it; nothing after it is read.
    input_left =
        read_score(run.source, block.scores.get() + block.score_bytes, length, block.read_failure);
    block.score_bytes += length;
    block.score_ends.push_back(static_cast<uint32_t>(block.score_bytes));
  }
  return !block.headers.empty();
}

// Converts the block's games on a worker, up to the first that ends the run.
void convert_block(GameConverter& converter, GameBlock& block) {
  block.pgn.file.clear_held();
  block.console.clear();
  block.text_marks.clear();
  block.text_start = block.pgn.file.held_mark();
  block.console_ends.clear();
  block.error_counts.clear();
  block.failure.reset();
  block.pgn.export_format = converter.setup.export_format;
  converter.pgn = &block.pgn;
  converter.reports.kept = &block.console;
  for (size_t game = 0; game < block.headers.size(); ++game) {
    converter.header = block.headers[game];
    copy_score(block.score_of(game), converter.score);
    const bool last = game + 1 == block.headers.size();
    const ProcessExit* score_failure = last && block.read_failure ? &*block.read_failure : nullptr;
    int32_t error_count = 0;
    try {
      error_count = convert_game_text(converter, score_failure);
    } catch (ProcessExit& exit) {
      block.failure = std::move(exit);
    }
    block.text_marks.push_back(block.pgn.file.held_mark());
    block.console_ends.push_back(block.console.size());
    block.error_counts.push_back(error_count);
    if (block.failure) break;
  }
}

// Hands the block's games on in order, as the single thread would have
// written them; false when the run is to stop.
bool write_block(RunState& run, GameBlock& block, ScoreBuffer& score) {
  OutputFile::HeldMark text_from = block.text_start;
  size_t console_from = 0;
  for (size_t game = 0; game < block.error_counts.size(); ++game) {
    show_progress(run.progress, run.game_number);
    if (block.console_ends[game] > console_from) {
      settle_progress(run.progress);
      run.console.put(std::string_view(block.console)
                          .substr(console_from, block.console_ends[game] - console_from));
      console_from = block.console_ends[game];
    }
    block.pgn.file.replay_held(run.pgn.file, text_from, block.text_marks[game]);
    text_from = block.text_marks[game];
    if (game + 1 == block.error_counts.size() && block.failure) throw *block.failure;
    // Only a game going to the error database needs its score again.
    if (block.error_counts[game] > 0 && run.command.settings.save_errors) {
      copy_score(block.score_of(game), score);
    }
    if (!finish_game(run, block.headers[game], score, block.error_counts[game])) return false;
  }
  return true;
}

// Several threads: games read in blocks on this thread, converted by the
// workers, each with a converter of its own, and written here in order.
void convert_in_parallel(RunState& run, size_t workers) {
  std::vector<InputFile> libraries(workers);
  std::vector<std::unique_ptr<GameConverter>> converters;
  for (size_t worker = 0; worker < workers; ++worker) {
    libraries[worker].share(run.source.lib);
    converters.push_back(std::make_unique<GameConverter>(run.setup, libraries[worker], nullptr,
                                                         ReportSink{nullptr, nullptr}));
  }
  // Four blocks for each worker at least, as long as they hold a few games.
  const uint64_t range_games = uint64_t{run.last} - run.game_number + 1;
  const size_t games_per_block = static_cast<size_t>(std::clamp<uint64_t>(
      range_games / (4 * workers), GameBlock::fewest_games, GameBlock::most_games));
  // Owned by the filling thread alone.
  uint32_t next_number = run.game_number;
  bool input_left = run.interruption == 0;
  GameHeader header;
  // The taking thread's copy of a score going to the error database.
  auto score = std::make_unique<ScoreBuffer>();
  // Two blocks for each worker, one being filled and one being written:
  // room for the workers to run ahead of a block that takes long to write.
  run_in_order<GameBlock>(
      workers, 2 * workers + 2,
      [&](GameBlock& block) {
        return read_block(run, block, games_per_block, next_number, input_left, header);
      },
      [&](GameBlock& block, size_t worker) { convert_block(*converters[worker], block); },
      [&](GameBlock& block) { return write_block(run, block, *score); });
}

void convert(RunState& run, int argc, char** argv) {
  run.command = parse_command_line(argc, argv);
  derive_paths(run);
  if (run.pgn_to_standard_output) move_console_to_standard_error(run);
  // A closed pipe must not end the process before the error database is
  // finished: with -o it shows as a failed write instead.
  run.handlers.install(run.command.settings.has_output);
  print_banner(run.console, run.database_path, run.pgn.path);
  const RunSettings& settings = run.command.settings;
  const bool detect_charset = is_automatic_charset(settings.charset);
  if (!settings.charset.empty() && !detect_charset) {
    if (!build_charset_table(settings.charset, run.charset)) {
      stop_run("\nUnknown character set " + settings.charset + "\n");
    }
    run.setup.charset = &run.charset;
  }
  refuse_overwrites(run);
  open_source(run.source.bfi, run.source.bfi_path);
  run.game_count = read_game_count(run.source);
  print_ranges(run);
  open_remaining_files(run);
  load_name_library(run.source.lib, run.source.lib_path, run.library, run.console);
  if (detect_charset) {
    run.found_charsets = detect_library_charset(run.source.lib, run.library);
    print_detected_charset(run.console, run.found_charsets);
    run.charset = run.found_charsets.detected.table;
    if (run.found_charsets.detected.converts) run.setup.charset = &run.charset;
    if (!run.found_charsets.other_names.empty()) {
      run.setup.name_charsets = &run.found_charsets.others;
    }
  }
  run.setup.rules = {settings.ignore_errors, settings.max_errors};
  run.setup.export_format = settings.standard_export;
  run.setup.library = &run.library;
  run.setup.lib_path = &run.source.lib_path;
  (void)run.source.lib.size(run.setup.library_size);  // stays 0 when it cannot be told
  seek_first_game(run.source, run.first);

  run.game_number = run.first;
  // The parallel run is taken for any range of two games or more, however
  // small, so that every run with several threads goes its way.
  const size_t workers = conversion_threads(settings);
  if (workers > 1 && run.last > run.first) {
    convert_in_parallel(run, workers);
  } else {
    convert_in_turn(run);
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
