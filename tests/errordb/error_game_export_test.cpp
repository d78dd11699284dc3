// Games appended to the error database: header, score and capture list back
// to back with offsets that add up, the 27-byte cut of a capture list, the
// bit files' one byte per started group of eight, the counts on disk after
// every game and at the end, and what a fatal stop or a failed write leaves.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error_database_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint32_t> u32_entries(const Bytes& bytes) {
  std::vector<uint32_t> entries;
  for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
    entries.push_back(load_u32le_at(bytes, offset));
  }
  return entries;
}

}  // namespace

TEST_F(ErrorDatabaseTest, ExportedGamesLieBackToBackWithTheirOffsets) {
  struct Game {
    size_t score_length;
    size_t capture_length;  // in the source
    size_t exported_capture_length;
  };
  const Game games[] = {
      {10, 5, 5},     {300, 0, 0},  // empty list: nothing appended, the next entry is the same
      {1, 28, 27},                  // over-long: cut, with the two lines
      {4096, 27, 27},               // the longest list that passes without a word
      {7, 3, 3},                    // the source's last game: its list runs to the end of ".bgm"
  };
  FixtureDatabase database = database_of(5);
  for (uint32_t seed = 0; const Game& game : games) {
    database.games[seed].score = filler_bytes(game.score_length, 40 + seed);
    database.games[seed].captures = filler_bytes(game.capture_length, 60 + seed);
    ++seed;
  }
  write_source(database);

  Bytes headers, scores, captures;
  {
    ErrorDatabase db;
    for (uint32_t number = 1; number <= 5; ++number) {
      export_game(db, number, number);
      const FixtureGame& game = source.games[number - 1];
      headers = concatenated(headers, header_bytes(game.header));
      scores = concatenated(scores, game.score);
      captures = concatenated(captures, slice(game.captures, 0, 27));
    }
    EXPECT_EQ(db.error_score_offset, 4414u);
    EXPECT_EQ(db.error_capture_offset, 62u);
    finish_error_database(db, 5);
  }

  EXPECT_EQ(error_file(".bgh"), headers);
  EXPECT_EQ(u32_entries(error_file(".bba")), (std::vector<uint32_t>{0, 10, 310, 311, 4407}));
  EXPECT_EQ(error_file(".bgb"), scores);
  EXPECT_EQ(u32_entries(error_file(".bma")), (std::vector<uint32_t>{0, 5, 5, 32, 59}));
  EXPECT_EQ(error_file(".bgm"), captures);
  // The third game's list runs from 5 to 33 in the source.
  EXPECT_EQ(console_text(),
            "\nThe list of captures is suspiciously long (33-5)\n"
            " (It has been truncated to 27 bytes)\n");

  Bytes expected_bfi = source_file(".bfi");
  store_u32le_at(expected_bfi, 49, 5);
  EXPECT_EQ(error_file(".bfi"), expected_bfi);
  for (const char* extension : bit_file_extensions) {
    Bytes bits = error_file(extension);
    ASSERT_EQ(bits.size(), 90u) << extension;
    EXPECT_EQ(slice(bits, 0, 74), slice(source_file(extension), 0, 74)) << extension;
    EXPECT_EQ(load_u32le_at(bits, 85), 5u) << extension;
    EXPECT_EQ(bits[89], 0) << extension;
  }
}

TEST_F(ErrorDatabaseTest, BitFilesGrowByOneByteForEachStartedGroupOfEightGames) {
  struct Case {
    uint32_t exported;
    size_t bit_file_size;
  };
  const Case cases[] = {{1, 90}, {8, 90}, {9, 91}, {16, 91}, {17, 92}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.exported) + " games");
    write_source(database_of(20));
    {
      ErrorDatabase db;
      for (uint32_t number = 1; number <= c.exported; ++number) export_game(db, number, number);
      finish_error_database(db, c.exported);
    }
    EXPECT_EQ(load_u32le_at(error_file(".bfi"), 49), c.exported);
    for (const char* extension : bit_file_extensions) {
      Bytes bits = error_file(extension);
      ASSERT_EQ(bits.size(), c.bit_file_size) << extension;
      EXPECT_EQ(load_u32le_at(bits, 85), c.exported) << extension;
      EXPECT_EQ(slice(bits, 89, 8), Bytes(c.bit_file_size - 89, 0)) << extension;
    }
  }
}

TEST_F(ErrorDatabaseTest, CountsOnDiskFollowEveryGameWrittenOut) {
  // Read while the database is open: what a process killed there leaves.
  struct Case {
    std::optional<size_t> source_bit_file_size;
    Bytes finished_bit_file_tail;  // from the copied head's end on
  };
  const Case cases[] = {
      {std::nullopt, {0, 0}},
      // The head ends before the count: the group bytes follow it, and the
      // count lands past them.
      {80, {0, 0, 0, 0, 0, 9, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source_bit_file_size ? "short bit files" : "whole bit files");
    FixtureDatabase database = database_of(9);
    for (Member bits : {Member::bic, Member::bid, Member::bim, Member::bis}) {
      database.member(bits).truncate_at = c.source_bit_file_size;
    }
    write_source(database);
    const size_t head = c.source_bit_file_size.value_or(89);
    ErrorDatabase db;
    create_error_database(db, source_lib, source_bfi, source_base, error_base);
    EXPECT_EQ(load_u32le_at(error_file(".bfi"), 49), 0u);
    for (uint32_t games = 1; games <= 9; ++games) {
      SCOPED_TRACE(std::to_string(games) + " games");
      export_game(db, games, games);
      EXPECT_EQ(load_u32le_at(error_file(".bfi"), 49), games);
      for (const char* extension : bit_file_extensions) {
        Bytes bits = error_file(extension);
        EXPECT_EQ(load_u32le_at(bits, 85), games) << extension;
        EXPECT_EQ(bits.size(), std::max<size_t>(89, head + (games + 7) / 8)) << extension;
      }
      EXPECT_EQ(error_file(".bgh").size(), 24u * games);
      EXPECT_EQ(error_file(".bba").size(), 4u * games);
      EXPECT_EQ(error_file(".bgb").size(), 10u * games);
      EXPECT_EQ(error_file(".bma").size(), 4u * games);
      EXPECT_EQ(error_file(".bgm").size(), 3u * games);
    }
    finish_error_database(db, 9);
    EXPECT_EQ(load_u32le_at(error_file(".bfi"), 49), 9u);
    for (const char* extension : bit_file_extensions) {
      Bytes bits = error_file(extension);
      EXPECT_EQ(slice(bits, head, 100), c.finished_bit_file_tail) << extension;
      EXPECT_EQ(load_u32le_at(bits, 85), 9u) << extension;
    }
  }
}

TEST_F(ErrorDatabaseTest, FatalStopAfterCreationKeepsWhatWasWrittenCountingWholeGames) {
  FixtureDatabase database = database_of(3);
  database.games[0].captures = filler_bytes(10, 1);
  database.games[1].captures = {};
  database.games[2].captures = filler_bytes(40, 3);
  // Game 2's list would end at 4, before its start at 10, with plenty of
  // ".bgm" after that start to overrun a buffer with.
  Bytes bma;
  for (uint32_t entry : {0u, 10u, 4u}) append_u32le(bma, entry);
  database.member(Member::bma).raw = bma;
  write_source(database);
  {
    ErrorDatabase db;
    export_game(db, 1, 1);
    try {
      export_game(db, 2, 2);
      ADD_FAILURE() << "no ProcessExit";
    } catch (const ProcessExit& stop) {
      EXPECT_EQ(stop.status, 1);
      EXPECT_EQ(stop.console_text, "\nError reading file " + source_path(".bgm") + "\n");
    }
  }
  // Game 2 is there only in part: the counts say 1.
  EXPECT_EQ(error_file(".bfi"), with_game_count(source_file(".bfi"), 49, 1));
  for (const char* extension : bit_file_extensions) {
    Bytes bits = error_file(extension);
    ASSERT_EQ(bits.size(), 90u) << extension;
    EXPECT_EQ(load_u32le_at(bits, 85), 1u) << extension;
  }
  EXPECT_EQ(error_file(".bgh"), concatenated(header_bytes(source.games[0].header),
                                             header_bytes(source.games[1].header)));
  EXPECT_EQ(u32_entries(error_file(".bba")), (std::vector<uint32_t>{0, 10}));
  EXPECT_EQ(error_file(".bgb"), concatenated(source.games[0].score, source.games[1].score));
  EXPECT_EQ(u32_entries(error_file(".bma")), (std::vector<uint32_t>{0, 10}));
  EXPECT_EQ(error_file(".bgm"), source.games[0].captures);
}

TEST_F(ErrorDatabaseTest, FailedWriteIsReportedEvenWhenItWasBuffered) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Copies at creation, and appends that stay in a buffer until the finish.
  for (const char* extension : {".lib", ".bdy", ".bfi", ".bic", ".bgh", ".bgb", ".bgm"}) {
    SCOPED_TRACE(extension);
    write_source(database_of(1));
    fs::remove(error_path(extension));
    fs::create_symlink("/dev/full", error_path(extension));
    ErrorDatabase db;
    try {
      export_game(db, 1, 1);
      finish_error_database(db, 1);
      ADD_FAILURE() << "no ProcessExit";
    } catch (const ProcessExit& stop) {
      EXPECT_EQ(stop.status, 1);
      EXPECT_EQ(stop.console_text, "\nWrite error -- \n");
    }
    fs::remove(error_path(extension));
  }
}
