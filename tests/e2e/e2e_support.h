// Shared pieces of the end-to-end tests: a database in a fresh folder, the
// program run there on it, and the exact console texts a run prints.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/program_runner.h"
#include "support/tesmar_writer.h"

// A fixture database "db" in its own folder; the program runs in that folder
// so every path it prints is short and fixed.
struct E2eDatabase {
  TemporaryDirectory folder;
  FixtureDatabase database;

  void write() { write_database(folder / "db", database); }
  RunResult run(std::vector<std::string> arguments) {
    RunOptions options;
    options.working_directory = folder.path();
    options.program_name = "pawnshift";
    return run_program(arguments, options);
  }
  std::string pgn() const {
    Bytes bytes = read_file_bytes(folder / "db.pgn");
    return std::string(bytes.begin(), bytes.end());
  }
};

inline std::string banner(const std::string& base = "db") {
  return "\nPAWNSHIFT 0.2 (May 1996) Tesmar 1.3 to PGN game converter \nConversion " + base +
         ".bfi --> " + base + ".pgn\n\n";
}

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

// The tag section of a game with no names, date, round or ECO.
inline std::string bare_tags(const std::string& result = "*") {
  return "\n[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"?\"]\n"
         "[Black \"?\"]\n[Result \"" + result + "\"]\n";
}

inline FixtureGame game_of(Bytes score, int16_t move_count, int16_t result = 4) {
  FixtureGame game;
  game.score = std::move(score);
  game.header.move_count = move_count;
  game.header.result = result;
  return game;
}
