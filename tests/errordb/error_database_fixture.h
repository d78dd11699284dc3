// A source database written by the shared fixture writer into a fresh
// directory, the run's open ".lib" and ".bfi" streams on it, a console
// captured in a file, and the export of one of its games as the run does it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "database/game_records.h"
#include "database/input_file.h"
#include "database/output_file.h"
#include "common/process_exit.h"
#include "errordb/error_database.h"
#include "support/byte_strings.h"
#include "support/file_bytes.h"
#include "support/tesmar_writer.h"

// At most `count` bytes of `bytes` from `from` on.
Bytes slice(const Bytes& bytes, size_t from, size_t count);
Bytes concatenated(const Bytes& a, const Bytes& b);
// `bytes` with `count` stored at `offset`, zeros filling up to it when they
// are shorter: where ".bfi" (49) and the bit files (85) hold the game count.
Bytes with_game_count(Bytes bytes, size_t offset, uint32_t count);

// `game_count` games, each with its own header, a score of 10 bytes and a
// capture list of 3, all different.
FixtureDatabase database_of(uint32_t game_count);

class ErrorDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes every source member and opens the run's ".lib" and ".bfi".
  void write_source(const FixtureDatabase& database);
  // Exports source game `game_number`, with its header and score, as the
  // `games_with_error`-th game with errors.
  void export_game(ErrorDatabase& db, uint32_t game_number, uint32_t games_with_error);
  // What the run printed on standard output so far.
  std::string console_text();

  std::string source_path(const std::string& extension) const { return source_base + extension; }
  std::string error_path(const std::string& extension) const { return error_base + extension; }
  Bytes source_file(const std::string& extension) const {
    return read_file_bytes(source_path(extension));
  }
  Bytes error_file(const std::string& extension) const {
    return read_file_bytes(error_path(extension));
  }

  std::filesystem::path dir;
  std::string source_base;
  std::string error_base;
  FixtureDatabase source;
  InputFile source_lib;
  InputFile source_bfi;
  OutputFile console{4096};
  GameHeader header;
  ScoreBuffer score;
};

inline const char* const bit_file_extensions[] = {".bic", ".bid", ".bim", ".bis"};
