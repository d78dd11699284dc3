// The games' run, on one thread or several. On several, games are read in
// blocks, in order, by whichever thread is free; each thread converts the
// block it read. A block whose turn has come (all before it handed on) is
// converted straight into the .pgn, game by game, with the game's console
// texts, progress and error database between games, as one thread
// converts every game (convert_in_turn). Any other is converted into held
// text, a record of every write the game's conversion made, in the pieces
// it made them, and handed on in its turn by the thread that converted it
// (between the games of the block it converts then, if need be), with the
// game's console texts, progress and error database between games exactly
// as when converted straight.
//
// Where the .pgn is written out: at the end of every block (cut by the
// range alone, never by -j), and within a block wherever its buffer fills.
// A failure (a full disk, a closed pipe, a broken name library, a wrong
// move) must land at the same byte at any -j, so a held block's text is
// written out where the straight conversion would write it out: in one
// piece at the block's end, from where it was converted, when none of its
// steps could fill the empty buffer; otherwise each write replayed into
// the .pgn as the same piece, so that the buffer fills, and every write to
// disk happens, where the single thread's would.
//
// What a failure in block N guarantees: a thread that meets a failure
// stops its block there, keeping the text written before it (the failing
// game's included, up to where it failed) and the failure itself. Blocks
// before N are handed on whole; block N is handed on up to that game, whose
// text is written out and whose failure is then raised, as the straight
// conversion would raise it; nothing of a later block is handed on,
// whatever the threads have converted of it.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/game_records.h"
#include "database/output_file.h"
#include "driver/run_state.h"
#include "game/game_conversion.h"
#include "parallel/ordered_pipeline.h"
#include "pgn/pgn_writer.h"

namespace {

// A block's games as read, in order, by the thread that converts them.
// The .pgn is written out at the end of every block: a block is large
// enough that this costs little beside converting it (a block is a
// millisecond of work or so), small enough that its text fits the .pgn's buffer
// and the blocks in flight hold a few megabytes. A shorter range is cut
// into smaller blocks, so that every thread has some; the cut depends on
// the range alone, never on -j, so the .pgn is written out at the same
// games at any -j.
struct ReadGames {
  // Half a megabyte of PGN or so: the text of a block stays in the cache of
  // the core that converted it until that core hands it on.
  static constexpr size_t most_games = 512;
  static constexpr size_t fewest_games = 16;
  // Scores of this many bytes in all close a block early, so that a block's
  // text stays within the .pgn's buffer however long its games.
  static constexpr size_t most_score_bytes = 64 * 1024;

  struct Game {
    GameHeader header;
    uint32_t score_end = 0;  // in `scores`
  };
  std::vector<Game> games;
  // Room for the scores up to the limit and one more of the longest kind.
  std::unique_ptr<uint8_t[]> scores{new uint8_t[most_score_bytes + ScoreBuffer::capacity]};
  size_t score_bytes = 0;
  std::optional<ProcessExit> read_failure;  // met reading the last game's score

  std::span<const uint8_t> score_of(size_t game) const {
    const size_t begin = game == 0 ? 0 : games[game - 1].score_end;
    return {scores.get() + begin, games[game].score_end - begin};
  }
  // The failure of the game's score, if it could not be read.
  const ProcessExit* score_failure_of(size_t game) const {
    return game + 1 == games.size() && read_failure ? &*read_failure : nullptr;
  }
};

// A block's games as converted into held text, waiting for their turn.
struct HeldGames {
  struct Game {
    OutputFile::HeldMark text_end;
    size_t console_end = 0;
    int32_t error_count = 0;
  };
  PgnOutput pgn;        // held text of the games converted
  std::string console;  // their console texts
  OutputFile::HeldMark text_start;
  std::vector<Game> games;             // those converted
  std::optional<ProcessExit> failure;  // ended the last game converted

  HeldGames() { pgn.file.hold(); }
};

struct GameBlock {
  ReadGames read;
  HeldGames held;
};

// Where the blocks of a range end: the same at any -j, as the .pgn is
// written out there.
struct BlockCut {
  size_t games_per_block;
  bool is_full(size_t games, size_t score_bytes) const {
    return games >= games_per_block || score_bytes >= ReadGames::most_score_bytes;
  }
};

// 64 blocks at least, as long as they hold a few games; cut by the range
// alone.
BlockCut block_cut_of(const RunTally& tally) {
  const uint64_t range_games = uint64_t{tally.last} - tally.game_number + 1;
  return {static_cast<size_t>(
      std::clamp<uint64_t>(range_games / 64, ReadGames::fewest_games, ReadGames::most_games))};
}

// The reading of the games, by one thread at a time.
struct BlockReader {
  SourceDatabase& source;
  uint32_t last;  // the range's last game
  BlockCut cut;
  uint32_t next_number;  // the next game to read
  bool input_left;
  GameHeader header;
};

// A thread's converter, with its own copy of what every converter reads
// and its own reader of the name library. Each thread's lies on cache lines
// of its own: a line that one thread writes while another reads it goes
// back and forth between their caches, and the run's state beside the
// setup changes with every game handed on, a reader's position with every
// name looked up.
struct alignas(64) ThreadConverter {
  explicit ThreadConverter(const RunState& run)
      : setup(run.input.setup), converter(setup, library, nullptr, ReportSink{}) {
    library.share(run.input.source.lib);
  }
  const ConversionSetup setup;
  InputFile library;
  GameConverter converter;
};

// A score kept in a block, into a game's buffer (a game whose score could
// not be read has none).
void copy_score(std::span<const uint8_t> bytes, ScoreBuffer& score) {
  std::copy(bytes.begin(), bytes.end(), score.bytes);
  score.length = static_cast<uint16_t>(bytes.size());
}

// Reads the next games into `read`; false when there are none.
bool read_block(BlockReader& reader, ReadGames& read) {
  read.games.clear();
  read.score_bytes = 0;
  read.read_failure.reset();
  while (reader.input_left && !reader.cut.is_full(read.games.size(), read.score_bytes)) {
    if (!read_game_header(reader.source, reader.header) || reader.next_number > reader.last) {
      reader.input_left = false;
      break;
    }
    ++reader.next_number;
    uint16_t length = 0;
    // On a failure the game's turn raises it; nothing after it is read.
    reader.input_left = read_score(reader.source, read.scores.get() + read.score_bytes, length,
                                   read.read_failure);
    read.score_bytes += length;
    read.games.push_back({reader.header, static_cast<uint32_t>(read.score_bytes)});
  }
  return !read.games.empty();
}

// Converts the block's games into held text, up to the first that ends the
// run.
void convert_held(GameConverter& converter, const ReadGames& read, HeldGames& held,
                  const TurnCheck& turn_check) {
  held.pgn.file.clear_held();
  held.console.clear();
  held.games.clear();
  held.text_start = held.pgn.file.held_mark();
  held.failure.reset();
  held.pgn.export_format = converter.setup.export_format;
  converter.pgn = &held.pgn;
  converter.reports = ReportSink{nullptr, nullptr, &held.console};
  for (size_t game = 0; game < read.games.size(); ++game) {
    converter.header = read.games[game].header;
    copy_score(read.score_of(game), converter.score);
    int32_t error_count = 0;
    try {
      error_count = convert_game_text(converter, read.score_failure_of(game));
    } catch (ProcessExit& exit) {
      held.failure = std::move(exit);
    }
    held.games.push_back({held.pgn.file.held_mark(), held.console.size(), error_count});
    if (held.failure) break;
    // A block this thread converted before may be due: it is handed on from
    // here, so that the run does not wait for the end of this one.
    turn_check();
  }
}

// Hands the block's held games on in order, as they would have been written
// straight; false when the run is to stop. The .pgn's buffer is empty when
// a block's turn comes (see convert_straight): when no game's text could
// fill it, the block's text is written out from where it was converted, in
// one piece once its last game is handed on, as the straight conversion
// writes it out then (or where the run stops), with no copy. Otherwise each
// game's text is replayed in its turn, the buffer written out where it
// fills, and once more at the end.
bool hand_on_held(RunState& run, const ReadGames& read, const HeldGames& held,
                  ScoreBuffer& score) {
  OutputFile& pgn = run.output.pgn.file;
  size_t peak = held.text_start.offset;
  for (const HeldGames::Game& done : held.games) peak = std::max(peak, done.text_end.peak);
  const bool in_one_piece = held.games.empty() ||
                            held.pgn.file.held_fits_whole(pgn, held.text_start,
                                                          held.games.back().text_end, peak);
  OutputFile::HeldMark text_from = held.text_start;
  // The text up to the end of game `game`, out.
  auto write_through = [&](size_t game) {
    if (in_one_piece) {
      held.pgn.file.write_held(pgn, held.text_start, held.games[game].text_end);
    } else {
      pgn.flush();
    }
  };
  size_t console_from = 0;
  for (size_t game = 0; game < held.games.size(); ++game) {
    const HeldGames::Game& done = held.games[game];
    show_progress(run.progress, run.tally.game_number);
    if (done.console_end > console_from) {
      settle_progress(run.progress);
      run.console.put(
          std::string_view(held.console).substr(console_from, done.console_end - console_from));
      console_from = done.console_end;
    }
    if (!in_one_piece) held.pgn.file.replay_held(pgn, text_from, done.text_end);
    text_from = done.text_end;
    if (game + 1 == held.games.size() && held.failure) {
      write_through(game);
      throw *held.failure;
    }
    // Only a game going to the error database needs its score again.
    if (done.error_count > 0 && run.paths.command.settings.save_errors) {
      copy_score(read.score_of(game), score);
    }
    bool going_on = false;
    try {
      going_on = finish_game(run, read.games[game].header, score, done.error_count);
    } catch (...) {
      // The error database failed, or an earlier write: straight, the
      // game's text would be in the buffer, written out as the run unwinds.
      write_through(game);
      throw;
    }
    if (!going_on) {
      write_through(game);
      return false;
    }
  }
  if (!held.games.empty()) write_through(held.games.size() - 1);
  return true;
}

// A wrong move's console text, printed once the progress counter has shown
// its game.
void print_after_progress(void* counter, std::string_view text) {
  ProgressCounter& progress = *static_cast<ProgressCounter*>(counter);
  settle_progress(progress);
  progress.console.put(text);
}

// Converts the block's games straight into the .pgn, its turn having come;
// false when the run is to stop. The .pgn is written out at the end of
// every block, and where its buffer fills: so where it is written out is
// the same at any -j, and a block handed on later can be written out from
// where it was converted.
bool convert_straight(RunState& run, GameConverter& converter, const ReadGames& read) {
  converter.pgn = &run.output.pgn;
  converter.reports = ReportSink{print_after_progress, &run.progress, nullptr};
  for (size_t game = 0; game < read.games.size(); ++game) {
    show_progress(run.progress, run.tally.game_number);
    converter.header = read.games[game].header;
    copy_score(read.score_of(game), converter.score);
    const int32_t error_count = convert_game_text(converter, read.score_failure_of(game));
    if (!finish_game(run, converter.header, converter.score, error_count)) return false;
  }
  run.output.pgn.file.flush();
  return true;
}

// One thread: every game read, converted and written in turn, straight,
// the .pgn written out where a block of the run on several threads ends.
// The same as the pipeline with one thread, which converts every block
// straight, but without reading each block's games into it first: that
// copy of every header and score cost the one thread 1 to 2% (see
// docs/DESIGN.md).
void convert_in_turn(RunState& run) {
  GameConverter converter(run.input.setup, run.input.source.lib, &run.output.pgn,
                          ReportSink{print_after_progress, &run.progress, nullptr});
  const BlockCut cut = block_cut_of(run.tally);
  std::optional<ProcessExit> score_failure;
  size_t block_games = 0;
  size_t block_score_bytes = 0;
  bool going_on = run.interruption == 0;
  while (going_on && read_game_header(run.input.source, converter.header) &&
         run.tally.game_number <= run.tally.last) {
    show_progress(run.progress, run.tally.game_number);
    if (read_score(run.input.source, converter.score.bytes, converter.score.length,
                   score_failure)) {
      block_score_bytes += converter.score.length;
    }
    const int32_t error_count =
        convert_game_text(converter, score_failure ? &*score_failure : nullptr);
    going_on = finish_game(run, converter.header, converter.score, error_count);
    if (going_on && cut.is_full(++block_games, block_score_bytes)) {
      run.output.pgn.file.flush();
      block_games = 0;
      block_score_bytes = 0;
    }
  }
}

}  // namespace

void convert_games(RunState& run, size_t jobs) {
  if (jobs == 1) {
    convert_in_turn(run);
    return;
  }
  PipelineLayout layout;
  layout.threads = jobs;
  // Two blocks for each thread: one being converted and one waiting for its
  // turn, room for the threads to run ahead of a block that takes long to
  // convert (three were no faster, and held more memory).
  layout.blocks_per_thread = 2;
  std::vector<std::unique_ptr<ThreadConverter>> converters;
  for (size_t worker = 0; worker < jobs; ++worker) {
    converters.push_back(std::make_unique<ThreadConverter>(run));
  }
  BlockReader reader{run.input.source,
                     run.tally.last,
                     block_cut_of(run.tally),
                     run.tally.game_number,
                     run.interruption == 0,
                     {}};
  // The copy of a score going to the error database, for the thread handing
  // on held games.
  auto score = std::make_unique<ScoreBuffer>();
  run_in_order<GameBlock>(
      layout, [&](GameBlock& block) { return read_block(reader, block.read); },
      [&](GameBlock& block, size_t worker, const TurnCheck& turn_check) {
        convert_held(converters[worker]->converter, block.read, block.held, turn_check);
      },
      [&](GameBlock& block) { return hand_on_held(run, block.read, block.held, *score); },
      [&](GameBlock& block, size_t worker) {
        return convert_straight(run, converters[worker]->converter, block.read);
      });
}
