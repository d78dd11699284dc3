// The parallel run. Games are read in blocks, in order (on a filling
// thread, or with three jobs or fewer by whichever thread looks for work);
// each block is converted on a worker into held text, a record of
// every write the game's conversion made, in the pieces it made them; and
// the blocks are handed on in order on the run's thread, each write replayed
// into the .pgn as the same piece, one game at a time, with the game's
// console texts, progress and error database between games exactly as the
// run in turn has them.
//
// Why every write is replayed in the same pieces: the .pgn is written out
// whenever its buffer fills, and a failure (a full disk, a closed pipe, a
// broken name library, a wrong move) must land at the same byte at any -j.
// Replaying the same reserves and puts makes the buffer fill, and every
// write to disk happen, where the single thread's would; the text that
// reaches the file before a failure is then the same, byte for byte.
//
// What a failure in block N guarantees: a worker that meets a failure
// stops its block there, keeping the text written before it (the failing
// game's included, up to where it failed) and the failure itself. Blocks
// before N are handed on whole; block N is handed on up to that game, whose
// text is replayed and whose failure is then raised on the run's thread, as
// the run in turn would raise it; nothing of a later block is handed on,
// whatever the workers have converted of it.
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

// A block of games for the parallel run: read in order by the thread filling
// it, converted by a worker into held text, and handed on in order on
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

  PgnOutput pgn;        // held text of the games converted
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
bool read_block(SourceDatabase& source, uint32_t last, GameBlock& block, size_t games_per_block,
                uint32_t& next_number, bool& input_left, GameHeader& header) {
  block.headers.clear();
  block.score_ends.clear();
  block.score_bytes = 0;
  block.read_failure.reset();
  while (input_left && block.headers.size() < games_per_block &&
         block.score_bytes < GameBlock::most_score_bytes) {
    if (!read_game_header(source, header) || next_number > last) {
      input_left = false;
      break;
    }
    ++next_number;
    block.headers.push_back(header);
    uint16_t length = 0;
    // On a failure the game's turn raises it; nothing after it is read.
    input_left =
        read_score(source, block.scores.get() + block.score_bytes, length, block.read_failure);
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
    show_progress(run.progress, run.tally.game_number);
    if (block.console_ends[game] > console_from) {
      settle_progress(run.progress);
      run.console.put(std::string_view(block.console)
                          .substr(console_from, block.console_ends[game] - console_from));
      console_from = block.console_ends[game];
    }
    block.pgn.file.replay_held(run.output.pgn.file, text_from, block.text_marks[game]);
    text_from = block.text_marks[game];
    if (game + 1 == block.error_counts.size() && block.failure) throw *block.failure;
    // Only a game going to the error database needs its score again.
    if (block.error_counts[game] > 0 && run.paths.command.settings.save_errors) {
      copy_score(block.score_of(game), score);
    }
    if (!finish_game(run, block.headers[game], score, block.error_counts[game])) return false;
  }
  return true;
}

}  // namespace

void convert_in_parallel(RunState& run, size_t jobs) {
  // With few threads the run's thread reads and converts too, so that `jobs`
  // threads run in all and none waits for another's processor; with more it
  // only writes, which then bounds the run.
  constexpr size_t most_jobs_writer_converts = 3;
  PipelineLayout layout;
  layout.taker_works = jobs <= most_jobs_writer_converts;
  layout.workers = layout.taker_works ? jobs - 1 : jobs;
  // Two blocks for each thread, one being filled and one being written:
  // room for the workers to run ahead of a block that takes long to write.
  layout.window = 2 * jobs + 2;
  const size_t converting_threads = layout.workers + (layout.taker_works ? 1 : 0);
  std::vector<InputFile> libraries(converting_threads);
  std::vector<std::unique_ptr<GameConverter>> converters;
  for (size_t worker = 0; worker < converting_threads; ++worker) {
    libraries[worker].share(run.input.source.lib);
    converters.push_back(
        std::make_unique<GameConverter>(run.input.setup, libraries[worker], nullptr, ReportSink{}));
  }
  // Four blocks for each thread at least, as long as they hold a few games.
  const uint64_t range_games = uint64_t{run.tally.last} - run.tally.game_number + 1;
  const size_t games_per_block = static_cast<size_t>(std::clamp<uint64_t>(
      range_games / (4 * jobs), GameBlock::fewest_games, GameBlock::most_games));
  // Owned by the thread filling, one at a time.
  uint32_t next_number = run.tally.game_number;
  bool input_left = run.interruption == 0;
  GameHeader header;
  // The writing thread's copy of a score going to the error database.
  auto score = std::make_unique<ScoreBuffer>();
  run_in_order<GameBlock>(
      layout,
      [&](GameBlock& block) {
        return read_block(run.input.source, run.tally.last, block, games_per_block, next_number,
                          input_left, header);
      },
      [&](GameBlock& block, size_t worker) { convert_block(*converters[worker], block); },
      [&](GameBlock& block) { return write_block(run, block, *score); });
}
