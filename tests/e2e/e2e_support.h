// Shared pieces of the end-to-end tests: a database in a fresh folder, the
// program run there on it, and the exact console texts a run prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/jobs_agreement.h"
#include "support/file_bytes.h"
#include "support/program_runner.h"
#include "support/tesmar_writer.h"

// A file's bytes as text, in one read: the long runs' outputs are large.
inline std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0 || !in.seekg(0)) throw std::runtime_error("cannot read " + path.string());
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// A fixture database "db" in its own folder; the program runs in that folder
// so every path it prints is short and fixed. Each run is first made at -j 1,
// -j 2 and -j 4 from the folder as it is, which must leave the same; the run
// whose result is returned is then made as asked, so a test's expectations
// are of the run without -j.
struct E2eDatabase {
  TemporaryDirectory folder;
  FixtureDatabase database;

  void write() { write_database(folder / "db", database); }
  RunOptions options() const {
    RunOptions options;
    options.working_directory = folder.path();
    options.program_name = "pawnshift";
    return options;
  }
  RunResult run(std::vector<std::string> arguments) {
    expect_same_at_every_thread_layout(arguments, options());
    return run_as_given(arguments);
  }
  // Only the run asked for: for the long runs that look again at what
  // another run left, whose own threads are not what is tested.
  RunResult run_as_given(std::vector<std::string> arguments) {
    return run_program(arguments, options());
  }
  std::string pgn() const { return text_of(folder / "db.pgn"); }
};

inline std::string banner_to(const std::string& output, const std::string& base = "db") {
  return "\nPAWNSHIFT 0.2 (May 1996) Tesmar 1.3 to PGN game converter \nConversion " + base +
         ".bfi --> " + output + "\n\n";
}

inline std::string banner(const std::string& base = "db") { return banner_to(base + ".pgn", base); }

inline std::string games_line(uint32_t first, uint32_t last, uint32_t count,
                              const std::string& base = "db") {
  return "Games from " + std::to_string(first) + " to " + std::to_string(last) +
         " will be converted (" + std::to_string(count) + " games in " + base + ".bfi)\n";
}

inline std::string counters(uint32_t first, uint32_t last) {
  std::string text;
  for (uint32_t game = first; game <= last; ++game) text += "\rGame# " + std::to_string(game);
  return text;
}

inline std::string summary(uint32_t converted, uint32_t with_error) {
  return "\nThere were " + std::to_string(converted) + " games converted\n           " +
         std::to_string(with_error) + " of them with error\n";
}

// The number of the last "\rGame# N" in `console`, 0 when there is none.
inline uint32_t last_counter(const std::string& console) {
  const size_t at = console.rfind("\rGame# ");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(console.substr(at + 7)));
}

// The tag section of a game with no names, date, round or ECO.
inline std::string bare_tags(const std::string& result = "*") {
  return "\n[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
         "[Black \"?\"]\n[Result \"" +
         result + "\"]\n";
}

inline FixtureGame game_of(Bytes score, int16_t move_count, int16_t result = 4) {
  FixtureGame game;
  game.score = std::move(score);
  game.header.move_count = move_count;
  game.header.result = result;
  return game;
}

// `game_count` games of 41 moves (1.e4 e5, then the knights out and back
// again), every tenth with a wrong first move instead: a run over many of
// them lasts long enough to be interrupted, and with -i -e fills an error
// database as it goes.
inline FixtureDatabase long_run_database(uint32_t game_count) {
  Bytes long_game = {136, 136};
  for (int round = 0; round < 20; ++round) long_game.insert(long_game.end(), {107, 108, 106, 105});
  long_game.push_back(255);
  const Bytes wrong_game = {44, 136, 255};  // 1.Ra3 (through a2) e5
  FixtureDatabase database;
  database.games.reserve(game_count);
  for (uint32_t number = 1; number <= game_count; ++number) {
    FixtureGame game = number % 10 == 0 ? game_of(wrong_game, 2, 1) : game_of(long_game, 41, 3);
    game.header.round = static_cast<int16_t>(number % 30000);
    game.captures = {static_cast<uint8_t>(number)};
    database.games.push_back(std::move(game));
  }
  return database;
}

// The two counts of the summary at the end of `console` (followed by
// `after`), or nothing when it does not end so.
struct SummaryCounts {
  uint32_t converted;
  uint32_t with_error;
};
inline std::optional<SummaryCounts> summary_at_end(const std::string& console,
                                                   const std::string& after = "") {
  static const std::regex pattern(
      "\nThere were ([0-9]+) games converted\n {11}([0-9]+) of them with error\n$");
  if (console.size() < after.size() ||
      console.compare(console.size() - after.size(), after.size(), after) != 0) {
    return std::nullopt;
  }
  // The summary is short: only the end is searched, however long the console.
  const size_t end = console.size() - after.size();
  const std::string text = console.substr(end > 200 ? end - 200 : 0, end > 200 ? 200 : end);
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return std::nullopt;
  return SummaryCounts{static_cast<uint32_t>(std::stoul(match[1])),
                       static_cast<uint32_t>(std::stoul(match[2]))};
}

// An error database "errs" beside `db` that says it holds `games` games,
// holds exactly that many headers, and converts back to them.
inline void expect_error_database_of(E2eDatabase& db, uint32_t games) {
  Bytes bfi = read_file_bytes(db.folder / "errs.bfi");
  EXPECT_EQ(load_u32le_at(bfi, 49), games);
  EXPECT_EQ(std::filesystem::file_size(db.folder / "errs.bgh"), 24u * games);
  RunResult back = db.run_as_given({"-i", "errs"});
  EXPECT_EQ(back.exit_status, 0);
  std::optional<SummaryCounts> counts = summary_at_end(back.standard_output);
  ASSERT_TRUE(counts) << back.standard_output.substr(0, 300);
  EXPECT_EQ(counts->converted, games);
  EXPECT_EQ(counts->with_error, games);
}
