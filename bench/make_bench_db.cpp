// make_bench_db: writes a deterministic Tesmar database of N games (one
// million by default) for timing the converter. Every game replays a real
// score from the corpus under a made-up header; the same options always
// give the same bytes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_games.h"
#include "bench_library.h"
#include "corpus_scores.h"
#include "database_writer.h"

#ifndef PAWNSHIFT_CORPUS_DIR
// A build can define this itself, but only as a string literal, since `usage_text` joins it to its
// neighbours.
#define PAWNSHIFT_CORPUS_DIR "corpus"
#endif

namespace {

struct Options {
  uint32_t game_count = 1000000;
  std::string output_base = "bench";
  std::string corpus_folder = PAWNSHIFT_CORPUS_DIR;
};

constexpr const char* usage_text =
    "usage: make_bench_db [-n games] [-o output_base] [-c corpus_folder]\n"
    "  -n  number of games, 1 to 4294967295 (default 1000000)\n"
    "  -o  path of the database without extension (default bench)\n"
    "  -c  folder holding the corpus database real.* (default " PAWNSHIFT_CORPUS_DIR ")\n";

bool parse_count(const char* text, uint32_t& count) {
  // `strtoull` alone would skip leading spaces and accept a sign, turning "-1" into a huge number.
  // Asking for a digit first refuses these and the empty string.
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  // `strtoull` sets `errno` on overflow but never clears it, so an old value would look like a
  // failure.
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // Refuses trailing text such as "12x", zero, and anything from 4294967296 up; `count` is then
  // left unchanged.
  if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull) return false;
  count = static_cast<uint32_t>(value);
  return true;
}

// 0 to go on, otherwise the exit status.
int parse_options(int argc, char** argv, Options& options) {
  int option;
  while ((option = getopt(argc, argv, "n:o:c:h")) != -1) {
    switch (option) {
      case 'n':
        if (!parse_count(optarg, options.game_count)) {
          std::fprintf(stderr, "make_bench_db: bad game count '%s'\n%s", optarg, usage_text);
          return 2;
        }
        break;
      case 'o':
        options.output_base = optarg;
        break;
      case 'c':
        options.corpus_folder = optarg;
        break;
      case 'h':
        std::fputs(usage_text, stdout);
        // Negative means stop without an error: `main` turns it into exit status 0, whereas 0 here
        // would start a run.
        return -1;
      default:
        std::fputs(usage_text, stderr);
        return 2;
    }
  }
  // `getopt` leaves `optind` at the first argument that is not an option, so stray arguments are
  // refused.
  if (optind != argc) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  return 0;
}

int fail(const std::string& reason) {
  std::fprintf(stderr, "make_bench_db: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = parse_options(argc, argv, options); status != 0) {
    return status < 0 ? 0 : status;
  }

  std::string error;
  CorpusScores corpus;
  // Loaded before any output is created, so a bad corpus leaves no files behind. Success also
  // guarantees at least one complete game, which `pick_score` needs because it takes a remainder
  // by their number.
  if (!load_corpus_scores(options.corpus_folder, corpus_complete_games, corpus, error)) {
    return fail(error);
  }
  if (!write_bench_library(options.output_base + ".lib", error)) return fail(error);

  DatabaseWriter writer;
  if (!open_database(writer, options.output_base)) return fail(writer.error);
  // One game object serves the whole run. `make_bench_game` rewrites the full header, but capture
  // bytes past `capture_length` may be left from an earlier game, and `append_game` does not write
  // them. `source` points into `corpus`, which must stay unchanged during the loop.
  BenchGame game;
  for (uint64_t index = 0; index < options.game_count; ++index) {
    make_bench_game(corpus, index, game);
    if (!append_game(writer, game)) return fail(writer.error);
  }
  // Needed even after every append has succeeded: it writes the files that carry the game count
  // and reports write errors that appear only on closing.
  if (!finish_database(writer)) return fail(writer.error);

  std::printf(
      "%s.bfi: %u games, %llu score bytes (from %zu complete games and %zu opening lines)\n",
      options.output_base.c_str(), writer.game_count,
      static_cast<unsigned long long>(writer.score_bytes), corpus.complete_games.size(),
      corpus.opening_lines.size());
  return 0;
}
