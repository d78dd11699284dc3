// The game files: the count in ".bfi", the ".bgh" records, and the scores
// that ".bba" cuts out of ".bgb", with the range test and the ends of files.
#include "database/game_records.h"

#include <gtest/gtest.h>

#include "source_fixture.h"
#include "support/program_runner.h"

namespace {

// The text expected when a score fails the range test, spelling included. The numbers are the
// offset where the score starts and the one where it would end: a 4097-byte score after one of 10
// bytes gives 10 - 4107.
std::string range_message(uint32_t start, uint32_t next) {
  return "\nSuspisious range of game score, " + std::to_string(start) + " - " +
         std::to_string(next) + "\n";
}

// Games whose headers carry their own number as the white player and whose
// scores have the given lengths and distinct bytes.
FixtureDatabase games_with_scores(const std::vector<size_t>& lengths) {
  FixtureDatabase fixture;
  for (size_t i = 0; i < lengths.size(); ++i) {
    FixtureGame game;
    game.header.white_name = static_cast<uint16_t>(i + 1);
    // The second argument differs for each game, 100 for the first and 101 for the next, so that a
    // score cut at the wrong offset does not compare equal.
    game.score = filler_bytes(lengths[i], static_cast<uint32_t>(100 + i));
    fixture.games.push_back(game);
  }
  return fixture;
}

// Copies length bytes and no more, because the buffer may still hold the tail of an earlier,
// longer score.
Bytes score_bytes(const ScoreBuffer& score) {
  return Bytes(score.bytes, score.bytes + score.length);
}

class GameRecords : public ::testing::Test {
 protected:
  // Each call writes to the same base path, so opening a second fixture in one test replaces the
  // files of the first.
  std::unique_ptr<SourceDatabase> open(const FixtureDatabase& fixture) {
    write_database(base, fixture);
    return open_source(base);
  }

  // Must stay declared before base, whose initializer uses it: members are initialized in the
  // order of their declaration.
  TemporaryDirectory directory;
  std::filesystem::path base = directory / "games";
};

TEST_F(GameRecords, GameCountIsTheUnsignedWordAtOffset49) {
  FixtureDatabase fixture;
  // The top bit is set and the four bytes differ, so a signed read or a wrong byte order would
  // change the value.
  fixture.game_count = 0xF1E2D3C4u;
  EXPECT_EQ(read_game_count(*open(fixture)), 0xF1E2D3C4u);

  // 53 bytes hold the count; any fewer is a read error of the ".bfi".
  fixture.member(Member::bfi).truncate_at = 53;
  EXPECT_EQ(read_game_count(*open(fixture)), 0xF1E2D3C4u);
  // The count takes bytes 49 to 52: a length of 52 cuts off its last byte, 49 leaves none of it,
  // and 0 is an empty file.
  for (size_t length : {52u, 49u, 0u}) {
    fixture.member(Member::bfi).truncate_at = length;
    auto db = open(fixture);
    expect_fatal(exit_of([&] { read_game_count(*db); }),
                 "\nError reading file " + db->bfi_path + "\n");
  }
}

TEST_F(GameRecords, HeaderFieldsAndStoredBytes) {
  FixtureHeader h;
  // 0xFFFE and 0x8001 would turn negative if the name numbers were read as signed 16-bit words,
  // while the negative result, round and move count check that those fields keep their sign.
  h.white_name = 0xFFFE;
  h.black_name = 2;
  h.result = -1;
  h.year = 1996;
  h.site_name = 0x8001;
  h.event_name = 7;
  h.round = -5;
  h.eco = 0x2345;
  h.move_count = -2;
  FixtureDatabase fixture;
  fixture.games = {{h, {0xFF}, {}}, {}};
  auto db = open(fixture);
  seek_first_game(*db, 1);

  GameHeader header;
  ASSERT_TRUE(read_game_header(*db, header));
  EXPECT_EQ(header.white_name, 0xFFFE);
  EXPECT_EQ(header.black_name, 2);
  EXPECT_EQ(header.result, -1);
  EXPECT_EQ(header.year, 1996);
  EXPECT_EQ(header.site_name, 0x8001);
  EXPECT_EQ(header.event_name, 7);
  EXPECT_EQ(header.round, -5);
  EXPECT_EQ(header.eco, 0x2345);
  EXPECT_EQ(header.move_count, -2);
  // The stored record, uninterpreted bytes included, is what an export copies.
  EXPECT_EQ(Bytes(header.bytes, header.bytes + GameHeader::size), header_bytes(h));

  ASSERT_TRUE(read_game_header(*db, header));
  // The second game was left at its defaults, so a 0 here shows that the reader moved on from the
  // first record. With both records read, the next call returns false rather than ending the run.
  EXPECT_EQ(header.white_name, 0);
  EXPECT_FALSE(read_game_header(*db, header));
}

TEST_F(GameRecords, OnlyWholeRecordsAreGames) {
  // {.bgh length, headers read}
  const std::pair<size_t, int> cases[] = {{72, 3}, {71, 2}, {49, 2}, {48, 2}, {23, 0}, {0, 0}};
  // A record takes 24 bytes, so 72 bytes hold three; 71 and 49 hold two and a partial third, which
  // is dropped without an error, and 23 hold none.
  for (auto [length, whole] : cases) {
    FixtureDatabase fixture = games_with_scores({1, 1, 1});
    fixture.member(Member::bgh).truncate_at = length;
    auto db = open(fixture);
    seek_first_game(*db, 1);
    GameHeader header;
    int read = 0;
    while (read_game_header(*db, header)) ++read;
    EXPECT_EQ(read, whole) << ".bgh of " << length << " bytes";
  }
}

TEST_F(GameRecords, SeekFirstGamePositionsHeadersAndScores) {
  const FixtureDatabase fixture = games_with_scores({3, 5, 7, 9, 11});
  for (uint32_t first : {1u, 3u, 5u}) {
    auto db = open(fixture);
    // One seek places both streams, and the reads below then advance without another. The lengths
    // put the scores at offsets 0, 3, 8, 15 and 24, so starting at game 3 the first score runs
    // from 8 to 15.
    seek_first_game(*db, first);
    GameHeader header;
    ScoreBuffer score;
    for (uint32_t game = first; game <= 5; ++game) {
      ASSERT_TRUE(read_game_header(*db, header)) << "from " << first;
      EXPECT_EQ(header.white_name, game);
      read_game_score(*db, score);
      EXPECT_EQ(score_bytes(score), fixture.games[game - 1].score) << "from " << first;
    }
    EXPECT_FALSE(read_game_header(*db, header));
  }
}

TEST_F(GameRecords, SeekFirstGameBeyondTheOffsetsIsAReadErrorOfTheBba) {
  const FixtureDatabase fixture = games_with_scores({3, 5});
  // With two games the ".bba" has two four-byte entries, so game 3 is the first without one; the
  // other value is the largest 32-bit number.
  for (uint32_t first : {3u, 0xFFFFFFFFu}) {
    auto db = open(fixture);
    expect_fatal(exit_of([&] { seek_first_game(*db, first); }),
                 "\nError reading file " + db->bba_path + "\n");
  }
  // A ".bgh" shorter than the offsets only ends the games.
  FixtureDatabase short_headers = fixture;
  // 24 bytes keep the header of game 1 alone. Game 2 still has its offset, so the seek succeeds
  // and the end shows up at the header read.
  short_headers.member(Member::bgh).truncate_at = 24;
  auto db = open(short_headers);
  seek_first_game(*db, 2);
  GameHeader header;
  EXPECT_FALSE(read_game_header(*db, header));
}

TEST_F(GameRecords, ScoresAreReadWholeAndTheLastRunsToTheEndOfTheBgb) {
  // 4096 is the longest score accepted and 1 the shortest used here. The last score has no
  // following offset, so its end is the size of the ".bgb": it runs from 4417 to 8513.
  const FixtureDatabase fixture = games_with_scores({300, 20, 4096, 1, 4096});
  auto db = open(fixture);
  seek_first_game(*db, 1);
  ScoreBuffer score;
  for (const auto& game : fixture.games) {
    EXPECT_EQ(read_game_score(*db, score), game.score.size());
    EXPECT_EQ(score_bytes(score), game.score);
  }
}

TEST_F(GameRecords, BufferKeepsEarlierBytesPastTheScore) {
  const FixtureDatabase fixture = games_with_scores({300, 20});
  auto db = open(fixture);
  seek_first_game(*db, 1);
  ScoreBuffer score;
  read_game_score(*db, score);
  // The second score overwrites 20 bytes only, so bytes 20 to 299 must still be those of the
  // first. Clearing the buffer between reads would fail this test.
  read_game_score(*db, score);
  EXPECT_EQ(score_bytes(score), fixture.games[1].score);
  const Bytes& first = fixture.games[0].score;
  EXPECT_EQ(Bytes(score.bytes + 20, score.bytes + 300), Bytes(first.begin() + 20, first.end()));
}

TEST_F(GameRecords, FewerOffsetsThanHeadersEndTheLastScoreAtTheEndOfTheBgb) {
  // Two whole entries, and then nothing or half of a third: not an entry.
  for (size_t bba_length : {8u, 10u}) {
    SCOPED_TRACE(".bba of " + std::to_string(bba_length) + " bytes");
    FixtureDatabase fixture = games_with_scores({5, 6, 7});
    fixture.member(Member::bba).truncate_at = bba_length;
    auto db = open(fixture);
    seek_first_game(*db, 1);
    ScoreBuffer score;
    // The scores start at 0, 5 and 11, and the ".bgb" is 18 bytes long. Game 1 ends at 5; game 2,
    // now without a next offset, runs from 5 to 18.
    read_game_score(*db, score);
    EXPECT_EQ(read_game_score(*db, score), 13);  // games 2 and 3 together
    Bytes rest = fixture.games[1].score;
    rest.insert(rest.end(), fixture.games[2].score.begin(), fixture.games[2].score.end());
    EXPECT_EQ(score_bytes(score), rest);
    // The game after it would start at the end of the ".bgb".
    expect_fatal(exit_of([&] { read_game_score(*db, score); }), range_message(18, 18));
  }
}

// A database and the way to its bad score: seek to first, read scores_before scores without
// trouble, and the next read must end the run with message.
struct RangeCase {
  const char* what;
  FixtureDatabase fixture;
  uint32_t first;     // the first game of the range
  int scores_before;  // scores read whole before the failing one
  std::string message;
};

// Builds a ".bba" with exactly these offsets and a ".bgb" of a length chosen apart from them, so
// the two can contradict each other. One game is made per offset, which keeps the number of
// headers in step.
FixtureDatabase with_offsets(std::vector<uint32_t> offsets, size_t bgb_length) {
  FixtureDatabase fixture = games_with_scores(std::vector<size_t>(offsets.size(), 1));
  Bytes bba;
  for (uint32_t offset : offsets) append_u32le(bba, offset);
  fixture.member(Member::bba).raw = bba;
  fixture.member(Member::bgb).raw = filler_bytes(bgb_length, 9);
  return fixture;
}

TEST_F(GameRecords, ScoreOutsideTheRangeEndsTheRun) {
  // A score must be 1 to 4096 bytes long. The end is the next offset or, for the last game, the
  // size of the ".bgb", so an offset of 100 in a 60-byte file reports 100 - 60.
  const RangeCase cases[] = {
      {"4097 bytes", games_with_scores({10, 4097, 1}), 1, 1, range_message(10, 4107)},
      {"4097 bytes last", games_with_scores({4097}), 1, 0, range_message(0, 4097)},
      {"equal offsets", games_with_scores({10, 0, 1}), 1, 1, range_message(10, 10)},
      {"falling offsets", with_offsets({0, 50, 20}, 60), 1, 1, range_message(50, 20)},
      {"last offset past the end", with_offsets({0, 100}, 60), 2, 0, range_message(100, 60)},
      {"empty .bgb", with_offsets({0}, 0), 1, 0, range_message(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = open(c.fixture);
    seek_first_game(*db, c.first);
    ScoreBuffer score;
    for (int i = 0; i < c.scores_before; ++i) read_game_score(*db, score);
    expect_fatal(exit_of([&] { read_game_score(*db, score); }), c.message);
  }
}

TEST_F(GameRecords, ShortBgbIsAReadError) {
  // Game 1 runs from 0 to 10 by its offsets, which passes the range test; only the read itself
  // finds that the ".bgb" has 5 bytes.
  auto db = open(with_offsets({0, 10}, 5));
  seek_first_game(*db, 1);
  ScoreBuffer score;
  expect_fatal(exit_of([&] { read_game_score(*db, score); }),
               "\nError reading file " + db->bgb_path + "\n");
}

}  // namespace
