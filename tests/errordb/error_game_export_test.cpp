// Games appended to the error database: header, score and capture list back
// to back with offsets that add up, the 27-byte cut of a capture list, the
// bit files' one byte per started group of eight, the counts written at the
// end, and what a fatal stop or a failed write leaves.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "error_database_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint32_t> u32_entries(const Bytes& bytes) {
  std::vector<uint32_t> entries;
  for (size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
    entries.push_back(u32_at(bytes, offset));
  }
  return entries;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(ErrorDatabaseTest, ExportedGamesLieBackToBackWithTheirOffsets) {
  struct Game {
    uint16_t score_length;
    uint32_t capture_length;  // in the source
    uint32_t exported_capture_length;
  };
  const Game games[] = {
      {10, 5, 5},     {300, 0, 0},  // empty list: nothing appended, the next entry is the same
      {1, 28, 27},                  // over-long: cut, with the two lines
      {4096, 27, 27},               // the longest list that passes without a word
      {7, 3, 3},                    // the source's last game: its list runs to the end of ".bgm"
  };
  SourceLayout sizes;
  sizes.game_count = 5;
  sizes.capture_lengths.clear();
  for (const Game& game : games) sizes.capture_lengths.push_back(game.capture_length);
  write_source(sizes);
  const Bytes source_bgm = source_file(".bgm");

  Bytes headers, scores, captures;
  std::vector<uint32_t> score_entries, capture_entries;
  uint32_t score_offset = 0, capture_offset = 0, source_capture_offset = 0;
  {
    ErrorDatabase db;
    for (uint32_t number = 1; const Game& game : games) {
      export_game(db, number, game.score_length, number);
      headers = headers + header_bytes(number);
      scores = scores + score_bytes(number, game.score_length);
      captures = captures + slice(source_bgm, source_capture_offset, game.exported_capture_length);
      score_entries.push_back(score_offset);
      capture_entries.push_back(capture_offset);
      score_offset += game.score_length;
      capture_offset += game.exported_capture_length;
      source_capture_offset += game.capture_length;
      ++number;
    }
    EXPECT_EQ(db.error_score_offset, score_offset);
    EXPECT_EQ(db.error_capture_offset, capture_offset);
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

  Bytes bfi = error_file(".bfi");
  Bytes expected_bfi = source_file(".bfi");
  expected_bfi[49] = 5;
  expected_bfi[50] = expected_bfi[51] = expected_bfi[52] = 0;
  EXPECT_EQ(bfi, expected_bfi);
  for (const char* extension : bit_file_extensions) {
    Bytes bits = error_file(extension);
    ASSERT_EQ(bits.size(), 90u) << extension;
    EXPECT_EQ(slice(bits, 0, 74), slice(source_file(extension), 0, 74)) << extension;
    EXPECT_EQ(u32_at(bits, 85), 5u) << extension;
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
    write_source(SourceLayout{});
    {
      ErrorDatabase db;
      for (uint32_t number = 1; number <= c.exported; ++number) export_game(db, number, 2, number);
      finish_error_database(db, c.exported);
    }
    EXPECT_EQ(u32_at(error_file(".bfi"), 49), c.exported);
    for (const char* extension : bit_file_extensions) {
      Bytes bits = error_file(extension);
      ASSERT_EQ(bits.size(), c.bit_file_size) << extension;
      EXPECT_EQ(u32_at(bits, 85), c.exported) << extension;
      EXPECT_EQ(slice(bits, 89, 8), Bytes(c.bit_file_size - 89, 0)) << extension;
    }
  }
}

TEST_F(ErrorDatabaseTest, FatalStopAfterCreationKeepsWhatWasWrittenAndTheSourceCounts) {
  SourceLayout sizes;
  sizes.game_count = 3;
  sizes.capture_lengths = {10, 0, 40};
  write_source(sizes);
  // Game 2's list would end at 4, before its start at 10, with plenty of
  // ".bgm" after that start to overrun a buffer with.
  Bytes bma = source_file(".bma");
  bma[8] = 4;
  write_bytes(source_path(".bma"), bma);
  {
    ErrorDatabase db;
    export_game(db, 1, 20, 1);
    try {
      export_game(db, 2, 30, 2);
      ADD_FAILURE() << "no ProcessExit";
    } catch (const ProcessExit& stop) {
      EXPECT_EQ(stop.status, 1);
      EXPECT_EQ(stop.console_text, "\nError reading file " + source_path(".bgm") + "\n");
    }
  }
  EXPECT_EQ(error_file(".bfi"), source_file(".bfi"));
  for (const char* extension : bit_file_extensions) {
    Bytes bits = error_file(extension);
    ASSERT_EQ(bits.size(), 90u) << extension;
    EXPECT_EQ(u32_at(bits, 85), 3u) << extension;
  }
  EXPECT_EQ(error_file(".bgh"), header_bytes(1) + header_bytes(2));
  EXPECT_EQ(u32_entries(error_file(".bba")), (std::vector<uint32_t>{0, 20}));
  EXPECT_EQ(error_file(".bgb"), score_bytes(1, 20) + score_bytes(2, 30));
  EXPECT_EQ(u32_entries(error_file(".bma")), (std::vector<uint32_t>{0, 10}));
  EXPECT_EQ(error_file(".bgm"), slice(source_file(".bgm"), 0, 10));
}

TEST_F(ErrorDatabaseTest, FailedWriteIsReportedEvenWhenItWasBuffered) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Copies at creation, and appends that stay in a buffer until the finish.
  for (const char* extension : {".lib", ".bdy", ".bfi", ".bic", ".bgh", ".bgb", ".bgm"}) {
    SCOPED_TRACE(extension);
    write_source(SourceLayout{});
    fs::remove(error_path(extension));
    fs::create_symlink("/dev/full", error_path(extension));
    ErrorDatabase db;
    try {
      export_game(db, 1, 10, 1);
      finish_error_database(db, 1);
      ADD_FAILURE() << "no ProcessExit";
    } catch (const ProcessExit& stop) {
      EXPECT_EQ(stop.status, 1);
      EXPECT_EQ(stop.console_text, "\nWrite error -- \n");
    }
    fs::remove(error_path(extension));
  }
}
