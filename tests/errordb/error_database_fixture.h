// A source database written byte by byte into a fresh directory, the run's
// open ".lib" and ".bfi" streams on it, a console captured in a file, and the
// games to export. Member contents are deterministic filler with a different
// pattern per file, so a copy of the wrong file or stretch shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "database/game_records.h"
#include "database/input_file.h"
#include "database/output_file.h"
#include "database/process_exit.h"
#include "errordb/error_database.h"

using Bytes = std::vector<uint8_t>;

Bytes filler(size_t count, uint32_t seed);
Bytes read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);
uint32_t u32_at(const Bytes& bytes, size_t offset);
Bytes slice(const Bytes& bytes, size_t from, size_t count);

// Sizes of the source members that the error database copies or cuts.
struct SourceLayout {
  size_t lib_size = 3000;
  size_t bfi_size = 120;
  size_t bdy_size = 100;
  size_t dsc_size = 30;  // shorter than its 56-byte head
  size_t ndx_size = 70;
  size_t bit_file_size = 120;
  uint32_t game_count = 20;  // at 49 of ".bfi" and 85 of the bit files
  // One capture list per game, back to back in ".bgm".
  std::vector<uint32_t> capture_lengths = std::vector<uint32_t>(20, 3);
};

class ErrorDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes every source member and opens the run's ".lib" and ".bfi".
  void write_source(const SourceLayout& layout);
  // Exports source game `game_number` with a score of `score_length` bytes
  // as the `games_with_error`-th game with errors.
  void export_game(ErrorDatabase& db, uint32_t game_number, uint16_t score_length,
                   uint32_t games_with_error);
  // What the run would print for a ProcessExit.
  std::string console_text();

  std::string source_path(const std::string& extension) const { return source_base + extension; }
  std::string error_path(const std::string& extension) const { return error_base + extension; }
  Bytes source_file(const std::string& extension) const {
    return read_bytes(source_path(extension));
  }
  Bytes error_file(const std::string& extension) const { return read_bytes(error_path(extension)); }

  static Bytes header_bytes(uint32_t game_number) {
    return filler(GameHeader::size, 1000 + game_number);
  }
  static Bytes score_bytes(uint32_t game_number, uint16_t length) {
    return filler(length, 2000 + game_number);
  }

  std::filesystem::path dir;
  std::string source_base;
  std::string error_base;
  SourceLayout layout;
  InputFile source_lib;
  InputFile source_bfi;
  OutputFile console{4096};
  GameHeader header;
  ScoreBuffer score;
};

inline const char* const bit_file_extensions[] = {".bic", ".bid", ".bim", ".bis"};
