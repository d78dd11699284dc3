/*
 * Builds source databases with predictable content and drives the error export on them the way a
 * run does. A test first hands a database to write_source, which keeps a copy, writes the files
 * and opens the two shared streams; export_game then takes its header and score from that copy,
 * while the exporter works on the files on disk. Everything lives in a temporary directory made
 * before each test and removed after it, and the byte helpers build the expected file contents.
 */
#include "error_database_fixture.h"

#include <stdlib.h>

#include <algorithm>

namespace fs = std::filesystem;

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
  // A start past the end gives an empty result, and a count that reaches too far is cut: 40 bytes
  // from the start of a 39-byte file are those 39.
  if (from > bytes.size()) return {};
  size_t end = std::min(bytes.size(), from + count);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

Bytes concatenated(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes with_game_count(Bytes bytes, size_t offset, uint32_t count) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
  store_u32le_at(bytes, offset, count);
  return bytes;
}

FixtureDatabase database_of(uint32_t game_count) {
  FixtureDatabase database;
  database.library.players = {"Anand", "Bronstein"};
  for (uint32_t number = 1; number <= game_count; ++number) {
    FixtureGame game;
    // Name numbers count from 1, so these are "Anand" and "Bronstein".
    game.header.white_name = 1;
    game.header.black_name = 2;
    game.header.round = static_cast<int16_t>(number);
    game.header.move_count = static_cast<int16_t>(number + 20);
    game.score = filler_bytes(10, 500 + number);
    game.captures = filler_bytes(3, 900 + number);
    database.games.push_back(game);
  }
  return database;
}

void ErrorDatabaseTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "pawnshift-errordb-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the directory name is read from the same
  // string afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir = pattern;
  source_base = (dir / "games").string();
  error_base = (dir / "ERRS").string();
  ASSERT_TRUE(console.create((dir / "console.txt").string()));
}

void ErrorDatabaseTest::TearDown() {
  console.close();
  source_lib.close();
  source_bfi.close();
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the teardown.
  fs::remove_all(dir, ignored);
}

void ErrorDatabaseTest::write_source(const FixtureDatabase& database) {
  source = database;
  write_database(source_base, source);
  ASSERT_TRUE(source_lib.open(source_path(".lib")));
  ASSERT_TRUE(source_bfi.open(source_path(".bfi")));
}

void ErrorDatabaseTest::export_game(ErrorDatabase& db, uint32_t game_number,
                                    uint32_t games_with_error) {
  // Game numbers start at 1; at() throws for 0 or a number past the last game.
  const FixtureGame& game = source.games.at(game_number - 1);
  Bytes record = header_bytes(game.header);
  std::copy(record.begin(), record.end(), header.bytes);
  // Decoding works on the raw bytes, so they have to be copied in first.
  decode_game_header(header);
  std::copy(game.score.begin(), game.score.end(), score.bytes);
  score.length = static_cast<uint16_t>(game.score.size());
  // A count set explicitly in the fixture wins over the number of games it holds.
  uint32_t game_count = source.game_count.value_or(static_cast<uint32_t>(source.games.size()));
  ExportedGame exported{header, score, game_number, game_count, games_with_error};
  export_error_game(db, source_lib, source_bfi, source_base, error_base, exported, console);
}

std::string ErrorDatabaseTest::console_text() {
  // Buffered text has to reach the file before it is read back.
  console.flush();
  Bytes text = read_file_bytes(dir / "console.txt");
  return std::string(text.begin(), text.end());
}
