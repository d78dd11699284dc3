// Damaged databases as old disks deliver them: each run must end with its
// exact message or complete, never crash, hang or touch a source file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "e2e/e2e_support.h"

namespace {

// Each game has a six-byte score, so the undamaged offsets are 0, 6 and 12. Each also holds one
// illegal move, so an undamaged run with -i reports three games, all three with errors.
FixtureDatabase three_games() {
  FixtureDatabase database;
  database.library.players = numbered_names("Player", 300);
  database.library.sites = {"Hastings"};
  database.library.events = {"Congress"};
  for (int n = 0; n < 3; ++n) {
    FixtureGame game = game_of({136, 136, 107, 98, 44, 255}, 3, 2);  // ... 3.Ra3 is illegal
    game.header.white_name = static_cast<uint16_t>(250 + n);  // pointers across a block edge
    game.header.black_name = 1;
    game.header.site_name = 1;
    game.header.event_name = 1;
    // The lengths are 0, 10 and 20 bytes, so the games cover both absent and present capture data.
    game.captures = Bytes(static_cast<size_t>(10 * n), 7);
    database.games.push_back(game);
  }
  return database;
}

// Runs with -i -e on a damaged copy; the run must end cleanly (0 or 1) and
// leave every source file as it was.
RunResult run_damaged(E2eDatabase& db) {
  db.write();
  // Taken after write() and before the run, so that any difference found later is the run's doing.
  std::map<std::string, uint64_t> before = directory_checksums(db.folder.path());
  RunResult run = db.run({"-i", "-e", "errs", "db"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 1) << run.exit_status;
  std::map<std::string, uint64_t> after = directory_checksums(db.folder.path());
  // Walking the earlier list leaves out files the run creates, such as the error database. A
  // source file that has vanished is looked up as checksum 0 and compared like the rest.
  for (const auto& [name, sum] : before) {
    if (name != "db.pgn") {
      EXPECT_EQ(after[name], sum) << name;
    }
  }
  return run;
}

}  // namespace

TEST(HostileInput, EveryMemberTruncatedEmptiedOrMissing) {
  for (Member member : all_members) {
    // The undamaged size is needed to place the cuts: a member of 100 bytes is cut at 0, 1, 50 and
    // 99. The member must not be empty, or size() - 1 would wrap round to a huge value.
    std::optional<Bytes> whole = member_bytes(three_games(), member);
    ASSERT_TRUE(whole.has_value());
    std::vector<size_t> cuts = {0, 1, whole->size() / 2, whole->size() - 1};
    for (size_t cut : cuts) {
      SCOPED_TRACE(std::string(member_extension(member)) + " cut at " + std::to_string(cut));
      // A new database for each cut keeps one damage from adding to the next.
      E2eDatabase db;
      db.database = three_games();
      db.database.member(member).truncate_at = cut;
      RunResult run = run_damaged(db);
      // A shortened file still opens, so no system reason is expected here, unlike for the missing
      // file below.
      EXPECT_TRUE(run.standard_error.empty()) << run.standard_error;
    }
    SCOPED_TRACE(std::string(member_extension(member)) + " missing");
    E2eDatabase db;
    db.database = three_games();
    db.database.member(member).omit = true;
    RunResult run = run_damaged(db);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.standard_output.find("\nCan't open file db" + std::string(member_extension(member))),
              std::string::npos);
    EXPECT_EQ(run.standard_error, ": No such file or directory\n");
  }
}

// These cases compare just the end of the console, because what comes before it depends on how
// many games were converted before the damage was met.
TEST(HostileInput, DamagedFilesGiveTheirExactMessages) {
  struct Case {
    const char* name;
    std::function<void(FixtureDatabase&)> damage;
    std::string console_ending;  // the end of standard output
    int status;
  };
  // Builds a raw .bba from offsets. With {0, 6, 4000}, game 2 spans 3994 bytes: short enough for
  // the range test, but far past the end of the .bgb, so the read fails instead.
  auto bba = [](std::vector<uint32_t> entries) {
    Bytes bytes;
    for (uint32_t entry : entries) append_u32le(bytes, entry);
    return bytes;
  };
  // In the summaries the second number counts games with errors. Damage that stops game 1 before
  // its 3.Ra3 gives 3 and 2; damage that leaves or causes an error there gives 3 and 3. The cut
  // .bgh holds two whole 24-byte records and five bytes of a third, so it yields two games.
  const Case cases[] = {
      {"bba decreasing", [&](FixtureDatabase& d) { d.member(Member::bba).raw = bba({6, 3, 9}); },
       "\nSuspisious range of game score, 6 - 3\n", 1},
      {"bba equal", [&](FixtureDatabase& d) { d.member(Member::bba).raw = bba({0, 6, 6}); },
       "\nSuspisious range of game score, 6 - 6\n", 1},
      {"bba past the end of bgb",
       [&](FixtureDatabase& d) { d.member(Member::bba).raw = bba({0, 6, 4000}); },
       "\nError reading file db.bgb\n", 1},
      {"bba at 2^32 - 1",
       [&](FixtureDatabase& d) { d.member(Member::bba).raw = bba({0, 6, 0xFFFFFFFFu}); },
       "\nSuspisious range of game score, 6 - 4294967295\n", 1},
      {"last score runs past 2^32 - 1",
       [&](FixtureDatabase& d) { d.member(Member::bba).raw = bba({0, 6, 0xFFFFFFF0u}); },
       "\nSuspisious range of game score, 6 - 4294967280\n", 1},
      {"continuation block 0xFFFF",
       [](FixtureDatabase& d) {
         d.library.parts[1].min_length = 600 * 1024;  // 600 blocks: a continuation block
         // The image is built after the length is raised, since a shorter part would have no
         // continuation block to spoil.
         LibraryImage image = build_name_library(d.library);
         // A 1024-byte list block holds 512 two-byte slots, and the last one, at byte 1022, links
         // to the continuation. Part 1 needs 600 blocks, so the reader has to follow that link.
         store_u16le_at(image.bytes, image.list_blocks[1] * size_t{1024} + 1022, 0xFFFF);
         d.member(Member::lib).raw = image.bytes;
       },
       "\nError reading file db.lib\n", 1},
      {"part byte length 0", [](FixtureDatabase& d) { d.library.parts[10].byte_length = 0; },
       summary(3, 3), 0},
      {"part byte length 0xFFFFFFFF",
       [](FixtureDatabase& d) { d.library.parts[10].byte_length = 0xFFFFFFFFu; },
       "\nA .lib file part with \"Openings\" is too long - 4294967295 bytes\nLast \"Openings\" in "
       "the .lib file can be wrong or unreadable\n\nError reading file db.lib\n",
       1},
      {"score of one byte without an end code",
       [](FixtureDatabase& d) { d.games[0].score = {136}; }, summary(3, 2), 0},
      {"score of 4096 bytes of 250",
       [](FixtureDatabase& d) {
         // 4096 bytes is the longest score the range test lets through; one byte more is refused.
         d.games[0].score.assign(4096, 250);
         // The high count keeps the header from ending the game before the long score has been
         // worked through.
         d.games[0].header.move_count = 32767;
       },
       summary(3, 3), 0},
      {"score of prefixes only",
       [](FixtureDatabase& d) { d.games[0].score.assign(100, 254); }, summary(3, 3), 0},
      {"move_count negative", [](FixtureDatabase& d) { d.games[0].header.move_count = -1; },
       summary(3, 2), 0},
      {"move_count 32767", [](FixtureDatabase& d) { d.games[0].header.move_count = 32767; },
       summary(3, 3), 0},
      {"partial last bgh record",
       [](FixtureDatabase& d) { d.member(Member::bgh).truncate_at = 2 * 24 + 5; }, summary(2, 2),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E2eDatabase db;
    db.database = three_games();
    c.damage(db.database);
    RunResult run = run_damaged(db);
    EXPECT_EQ(run.exit_status, c.status);
    const std::string& out = run.standard_output;
    // Stops the test if the output is too short, because the unsigned subtraction below would wrap
    // and substr would throw.
    ASSERT_GE(out.size(), c.console_ending.size());
    EXPECT_EQ(out.substr(out.size() - c.console_ending.size()), c.console_ending);
  }
}

TEST(HostileInput, OffsetsNearTheTopOfThirtyTwoBits) {
  // A sparse .bgb of nearly 4 GiB costs no disk: the second game's score
  // lies at its very end.
  E2eDatabase db;
  db.database = three_games();
  db.database.games.resize(2);
  // This is 4294963200, which is 4096 below 2^32. Game 1 then spans 0 to that offset, and game 2
  // starts there and ends with the file.
  const uint32_t far = 0xFFFFF000u;
  Bytes entries;
  append_u32le(entries, 0);
  append_u32le(entries, far);
  db.database.member(Member::bba).raw = entries;
  db.write();
  {
    std::filesystem::path bgb = db.folder / "db.bgb";
    // Extends the file already written, leaving a hole that reads as zeros, so write() has to come
    // first.
    ASSERT_EQ(truncate(bgb.c_str(), static_cast<off_t>(far)), 0);
    // Mode r+b updates the file in place, where a plain write mode would empty it.
    FILE* file = std::fopen(bgb.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, static_cast<long>(far), SEEK_SET);
    const uint8_t tail[] = {130, 130, 255};
    std::fwrite(tail, 1, sizeof tail, file);
    // Closing flushes the three bytes, which must be in the file before the program reads it.
    std::fclose(file);
  }
  // Game 1's score would be 4 GiB long: the range test stops it.
  RunResult whole = db.run({"db"});
  EXPECT_EQ(whole.exit_status, 1);
  EXPECT_NE(whole.standard_output.find("\nSuspisious range of game score, 0 - 4294963200\n"),
            std::string::npos);
  // Game 2 alone reads its three bytes from the end of the file.
  RunResult second = db.run({"-r", "2-2", "db"});
  EXPECT_EQ(second.exit_status, 0) << second.standard_output;
  EXPECT_NE(db.pgn().find("\n1.d4 d5 2."), std::string::npos) << db.pgn();
}

TEST(HostileInput, UnwritablePgnIsAWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  E2eDatabase db;
  db.database = three_games();
  db.write();
  // Opening the link succeeds and writing through it fails for lack of space, so the run gets past
  // creating its .pgn and meets the error in a write.
  std::filesystem::create_symlink("/dev/full", db.folder / "db.pgn");
  // With -i the illegal moves do not end the run first, which leaves the write error as the cause
  // of status 1.
  RunResult run = db.run({"-i", "db"});
  EXPECT_EQ(run.exit_status, 1);
  const std::string ending = "\nWrite error -- db.pgn\n";
  ASSERT_GE(run.standard_output.size(), ending.size());
  EXPECT_EQ(run.standard_output.substr(run.standard_output.size() - ending.size()), ending);
  EXPECT_EQ(run.standard_output.find("There were"), std::string::npos);
}

TEST(HostileInput, FatalStopKeepsWhatWasWritten) {
  // Without -i the illegal 3.Ra3 of the first game ends the run; the .pgn
  // holds everything up to that move's SAN and its blank.
  E2eDatabase db;
  db.database = three_games();
  db.write();
  RunResult run = db.run({"db"});
  EXPECT_EQ(run.exit_status, 1);
  std::string pgn = db.pgn();
  // Just the tail is compared, as the tags before it depend on the library's names. The score
  // bytes 136, 136, 107, 98 and 44 give these five half-moves.
  const std::string ending = "\n1.e4 e5 2.Nf3 Nc6 3.Ra3 ";
  ASSERT_GE(pgn.size(), ending.size());
  EXPECT_EQ(pgn.substr(pgn.size() - ending.size()), ending);
}
