// Runs with -c auto: the names' code page found from the library, told on
// the console, and the run otherwise the same, byte for byte, as with that
// code page given by name.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "support/name_samples.h"

namespace {

const Bytes clean_game = {136, 136, 107, 98, 255};  // 1.e4 e5 2.Nf3 Nc6

// Every name a player of one game (two to a game); the first few are also
// the sites and the events, so that all three groups are read.
FixtureDatabase database_of(const std::vector<NameSample>& samples, size_t most_games = 100000) {
  FixtureDatabase database;
  for (const NameSample& sample : samples) database.library.players.push_back(sample.stored);
  const size_t places = std::min<size_t>(samples.size(), 8);
  for (size_t i = 0; i < places; ++i) {
    database.library.sites.push_back(samples[i].stored);
    database.library.events.push_back(samples[samples.size() - 1 - i].stored);
  }
  for (size_t game = 0; 2 * game < samples.size() && game < most_games; ++game) {
    FixtureGame fixture = game_of(clean_game, 2, 3);
    fixture.header.white_name = static_cast<uint16_t>(2 * game + 1);
    fixture.header.black_name = static_cast<uint16_t>(std::min(2 * game + 2, samples.size()));
    fixture.header.site_name = static_cast<uint16_t>(game % places + 1);
    fixture.header.event_name = static_cast<uint16_t>(game % places + 1);
    database.games.push_back(fixture);
  }
  return database;
}

std::string detected_line(const std::string& name) {
  return "Character set: " + name + " (detected)\n";
}

// The console of a run with -c auto: that of the run with the code page
// given, with the detection's line before the first game's counter.
std::string with_detected_line(std::string console, const std::string& name) {
  const size_t counter = console.find("\rGame# ");
  if (counter != std::string::npos) console.insert(counter, detected_line(name));
  return console;
}

// The code page that the line names.
std::string detected_name(const std::string& console) {
  const size_t start = console.find("Character set: ");
  const size_t end = console.find(" (detected)\n", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return console.substr(start + 15, end - start - 15);
}

}  // namespace

// Each candidate with names of its region: the line names it or one that
// reads every name the same, the PGN's names are the true ones, and all else
// is as with -c and the code page.
TEST(CharsetDetection, EachCandidateGivesTheTrueNames) {
  for (const CodePageRegion& region : code_page_regions()) {
    const std::vector<NameSample> samples = stored_names(region.lists, region.charset);
    E2eDatabase db;
    db.database = database_of(samples);
    db.write();
    RunResult given = db.run_as_given({"-c", region.charset, "db"});
    ASSERT_EQ(given.exit_status, 0) << region.charset << given.standard_output;
    const std::string given_pgn = db.pgn();
    for (const NameSample& sample : samples) {
      const bool tagged = given_pgn.find("[White \"" + sample.text + "\"]") != std::string::npos ||
                          given_pgn.find("[Black \"" + sample.text + "\"]") != std::string::npos;
      EXPECT_TRUE(tagged) << region.charset << ": " << sample.text;
    }

    RunResult detected = db.run({"-c", "auto", "db"});
    const std::string name = detected_name(detected.standard_output);
    EXPECT_EQ(detected.exit_status, 0) << region.charset;
    EXPECT_EQ(detected.standard_output, with_detected_line(given.standard_output, name))
        << region.charset;
    EXPECT_EQ(detected.standard_error, "");
    EXPECT_EQ(db.pgn(), given_pgn) << region.charset << " detected as " << name;
  }
}

// A database of 30 games, and one whose names are all ASCII: no conversion,
// the line says ASCII.
TEST(CharsetDetection, SmallAndAsciiDatabases) {
  {
    E2eDatabase db;
    db.database = database_of(stored_names({"western"}, "CP850"), 30);
    ASSERT_EQ(db.database.games.size(), 30u);
    db.write();
    RunResult given = db.run_as_given({"-c", "CP850", "db"});
    const std::string given_pgn = db.pgn();
    RunResult detected = db.run({"-c", "auto", "db"});
    EXPECT_EQ(detected.exit_status, 0);
    EXPECT_EQ(detected.standard_output, with_detected_line(given.standard_output, "CP850"));
    EXPECT_EQ(db.pgn(), given_pgn);
  }
  {
    E2eDatabase db;
    db.database = database_of({{"Smith, John", "Smith, John"}, {"Berlin", "Berlin"}});
    db.database.library.players.push_back("");  // an empty name says nothing either
    db.write();
    RunResult plain = db.run_as_given({"-c", "CP1252", "db"});  // the same for ASCII names
    const std::string plain_pgn = db.pgn();
    RunResult detected = db.run({"-c", "auto", "db"});
    EXPECT_EQ(detected.exit_status, 0);
    EXPECT_EQ(detected.standard_output, with_detected_line(plain.standard_output, "ASCII"));
    EXPECT_EQ(db.pgn(), plain_pgn);
  }
}

// With -s, -o - and -j 4, -c auto writes what -c with the code page found
// writes: the console on standard error, its line before the first game.
TEST(CharsetDetection, SameBytesAsTheCodePageGivenWithOtherOptions) {
  E2eDatabase db;
  db.database = database_of(stored_names({"cyrillic", "south_cyrillic"}, "CP1251"));
  db.write();
  RunResult given = db.run_as_given({"-s", "-j", "4", "-o", "-", "-c", "CP1251", "db"});
  ASSERT_EQ(given.exit_status, 0) << given.standard_error;
  RunResult detected = db.run({"-s", "-j", "4", "-o", "-", "-c", "auto", "db"});
  EXPECT_EQ(detected.exit_status, 0);
  EXPECT_EQ(detected.standard_output, given.standard_output);
  EXPECT_EQ(detected.standard_error, with_detected_line(given.standard_error, "CP1251"));
}

// A library whose names cannot all be read: the detection leaves them out,
// and the run meets the failure where it meets it without -c auto.
TEST(CharsetDetection, UnreadableNamesFailWhereTheyFailWithoutIt) {
  E2eDatabase db;
  db.database = database_of(stored_names({"central"}, "CP1250"), 3);
  db.database.library.pointer_overrides.push_back({NameGroup::names, 2, 0x00FFFFFF});
  db.write();
  RunResult given = db.run_as_given({"-c", "CP1250", "db"});
  EXPECT_EQ(given.exit_status, 1);
  RunResult detected = db.run({"-c", "auto", "db"});
  EXPECT_EQ(detected.exit_status, 1);
  EXPECT_EQ(detected.standard_output, with_detected_line(given.standard_output, "CP1250"));
  EXPECT_EQ(detected.standard_error, given.standard_error);
}

// A database merged from a DOS and a Windows source: the names that read
// implausibly in the charset of most are read in the other, and the line
// says how many.
TEST(CharsetDetection, MergedDatabaseReadsNamesInTheirOwnCharset) {
  std::vector<NameSample> merged;
  const std::vector<NameSample> dos = stored_names({"western", "nordic"}, "CP437");
  const std::vector<NameSample> windows = stored_names({"western", "nordic"}, "CP1252");
  for (size_t i = 0; i < dos.size(); ++i) merged.push_back(i % 10 < 7 ? dos[i] : windows[i]);
  E2eDatabase db;
  db.database = database_of(merged);
  db.write();
  RunResult run = db.run({"-c", "auto", "db"});
  EXPECT_EQ(run.exit_status, 0);
  std::smatch line;
  static const std::regex pattern(
      "Character set: CP850 \\(detected\\), ([0-9]+) names read as CP1252\n\r");
  ASSERT_TRUE(std::regex_search(run.standard_output, line, pattern)) << run.standard_output;
  const std::string pgn = db.pgn();
  size_t right = 0;
  for (const NameSample& sample : merged) {
    right += pgn.find("[White \"" + sample.text + "\"]") != std::string::npos ||
             pgn.find("[Black \"" + sample.text + "\"]") != std::string::npos;
  }
  EXPECT_GE(static_cast<double>(right), 0.95 * static_cast<double>(merged.size()));
  EXPECT_GT(std::stoul(line[1]), 20u);
}

// The program built without iconv, as the page and Windows are, finds the
// same code pages and writes the same bytes: its candidates are its own
// tables in either build. Each region's names, and a merged database.
TEST(CharsetDetection, SameBytesWithoutIconv) {
  std::vector<std::vector<NameSample>> databases;
  for (const CodePageRegion& region : code_page_regions()) {
    databases.push_back(stored_names(region.lists, region.charset));
  }
  const std::vector<NameSample> dos = stored_names({"central"}, "CP852");
  const std::vector<NameSample> windows = stored_names({"central"}, "CP1250");
  std::vector<NameSample> merged;
  for (size_t i = 0; i < dos.size() && i < windows.size(); ++i) {
    merged.push_back(i % 10 < 7 ? dos[i] : windows[i]);
  }
  databases.push_back(merged);
  for (const std::vector<NameSample>& samples : databases) {
    E2eDatabase db;
    db.database = database_of(samples);
    db.write();
    const RunResult with = db.run_as_given({"-c", "auto", "db"});
    const std::string with_pgn = db.pgn();
    const RunResult without =
        run_program_at(PAWNSHIFT_WITHOUT_ICONV_BINARY, {"-c", "auto", "db"}, db.options());
    const std::string name = detected_name(with.standard_output);
    EXPECT_EQ(with.exit_status, 0) << name;
    EXPECT_EQ(without.exit_status, 0) << name;
    EXPECT_EQ(without.standard_output, with.standard_output) << name;
    EXPECT_EQ(without.standard_error, with.standard_error) << name;
    EXPECT_EQ(db.pgn(), with_pgn) << name;
  }
}
