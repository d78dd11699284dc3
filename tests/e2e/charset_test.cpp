// Runs with -c: names from the library shown in UTF-8, charsets refused
// before any file is touched, and the error database left with the source's
// bytes.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

namespace {

const Bytes clean_game = {136, 136, 107, 98, 255};  // 1.e4 e5 2.Nf3 Nc6
const Bytes illegal_game = {44, 136, 255};          // 1.Ra3 (through a2) e5

// Names as a Western DOS machine stored them, in CP850.
FixtureDatabase cp850_database() {
  FixtureDatabase database;
  database.library.players = {"M\x81ller, J\x94rg", "Gro\xE1mann, \x90mile",
                              "\"\x90l\x8Ave\" \\ \xA5o\xA4o"};
  database.library.sites = {"K\x94ln"};
  database.library.events = {std::string("Z\x81rich\0ab", 9)};  // padded by its 3 bytes
  FixtureGame first = game_of(clean_game, 2, 2);
  first.header.white_name = 1;
  first.header.black_name = 2;
  first.header.site_name = 1;
  first.header.event_name = 1;
  FixtureGame second = game_of(illegal_game, 2, 3);
  second.header.white_name = 3;
  second.header.black_name = 1;
  database.games = {first, second};
  return database;
}

std::string tags(const std::string& event, const std::string& site, const std::string& white,
                 const std::string& black, const std::string& result) {
  return "\n[Event \"" + event + "\"]\n[Site \"" + site +
         "\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"" + white + "\"]\n[Black \"" + black +
         "\"]\n[Result \"" + result + "\"]\n";
}

}  // namespace

TEST(Charset, NamesInCp850BecomeUtf8) {
  E2eDatabase db;
  db.database = cp850_database();
  db.write();
  RunResult run = db.run({"-i", "-c", "CP850", "db"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, banner() + "The requested games range 1 - 0\n" +
                                     games_line(1, 2, 2) + "\rGame# 1\rGame# 2" +
                                     "Invalid move - 1.Ra3\n" + summary(2, 1));
  EXPECT_EQ(db.pgn(), tags("   Zürich", "Köln", "Müller, Jörg", "Großmann, Émile", "1-0") +
                          "\n1.e4 e5 2.Nf3 Nc6  1-0\n" +
                          tags("?", "?", "\\\"Élève\\\" \\\\ Ñoño", "Müller, Jörg", "0-1") +
                          "\n1.Ra3 e5 2. 0-1\n");
}

// Every upper byte in one name, in ISO-8859-1 (spelt as an alias): byte b is
// U+00b, two bytes in UTF-8.
TEST(Charset, EveryUpperByteInOneName) {
  E2eDatabase db;
  std::string name, utf8;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    name += static_cast<char>(byte);
    utf8 += static_cast<char>(0xC0 | (byte >> 6));
    utf8 += static_cast<char>(0x80 | (byte & 0x3F));
  }
  db.database.library.players = {name};
  FixtureGame game = game_of({255}, 0);
  game.header.white_name = 1;
  db.database.games = {game};
  db.write();
  RunResult run = db.run({"-c", "latin1", "db"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_output;
  EXPECT_EQ(db.pgn(), tags("?", "?", utf8, "?", "*") + " *\n");
  // Without -c the bytes stay as they are.
  RunResult plain = db.run({"db"});
  EXPECT_EQ(plain.exit_status, 0) << plain.standard_output;
  EXPECT_EQ(db.pgn(), tags("?", "?", name, "?", "*") + " *\n");
}

// A charset that is unknown, or not a single-byte one agreeing with ASCII, is
// refused right after the banner: before the error database's check, and
// before any file is opened or created.
TEST(Charset, RefusedCharsetsTouchNoFile) {
  E2eDatabase db;
  db.database = cp850_database();
  db.database.member(Member::bgh).omit = true;  // would stop the run if it got that far
  db.write();
  const std::map<std::string, uint64_t> before = directory_checksums(db.folder.path());
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"NO-SUCH-CHARSET", {"-c", "NO-SUCH-CHARSET", "db"}},
      {"UTF-8", {"-c", "UTF-8", "db"}},
      {"UTF-16", {"-cUTF-16", "db"}},
      {"SHIFT_JIS", {"-c", "SHIFT_JIS", "-i", "db"}},
      {"IBM037", {"-c", "IBM037", "db"}},
      {"UTF-7", {"-e", "db", "-c", "UTF-7", "db"}},  // the source named as the error database
  };
  for (const auto& [name, arguments] : cases) {
    RunResult run = db.run(arguments);
    EXPECT_EQ(run.exit_status, 1) << name;
    EXPECT_EQ(run.standard_output, banner() + "\nUnknown character set " + name + "\n");
    EXPECT_EQ(run.standard_error, "") << name;
    EXPECT_EQ(directory_checksums(db.folder.path()), before) << name;
  }
}

// The program built without iconv, as the page and Windows are: a charset
// outside its own tables is refused as an unknown one is, before any file is
// touched; its own tables give what they give with iconv, under any name.
TEST(Charset, WithoutIconvOnlyTheProgramsOwnTables) {
  E2eDatabase db;
  db.database = cp850_database();
  db.write();
  const RunResult with_iconv = db.run_as_given({"-i", "-c", "HP-ROMAN8", "db"});
  EXPECT_EQ(with_iconv.exit_status, PAWNSHIFT_HAS_ICONV ? 0 : 1) << with_iconv.standard_output;
  const std::map<std::string, uint64_t> before = directory_checksums(db.folder.path());
  const RunResult refused =
      run_program_at(PAWNSHIFT_WITHOUT_ICONV_BINARY, {"-i", "-c", "HP-ROMAN8", "db"}, db.options());
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.standard_output, banner() + "\nUnknown character set HP-ROMAN8\n");
  EXPECT_EQ(refused.standard_error, "");
  EXPECT_EQ(directory_checksums(db.folder.path()), before);

  for (const char* name : {"CP850", "ibm850", "850", "latin1", "Windows-1252", "cp852", "koi8-u",
                           "MacIntosh", "iso_8859-1:1987"}) {
    const RunResult with = db.run_as_given({"-i", "-c", name, "db"});
    const std::string with_pgn = db.pgn();
    const RunResult without =
        run_program_at(PAWNSHIFT_WITHOUT_ICONV_BINARY, {"-i", "-c", name, "db"}, db.options());
    EXPECT_EQ(without.exit_status, 0) << name;
    EXPECT_EQ(without.exit_status, with.exit_status) << name;
    EXPECT_EQ(without.standard_output, with.standard_output) << name;
    EXPECT_EQ(without.standard_error, with.standard_error) << name;
    EXPECT_EQ(db.pgn(), with_pgn) << name;
  }
}

// The error database is the source's own bytes: its library converts again
// with or without -c, as the source does.
TEST(Charset, ErrorDatabaseKeepsTheSourceBytes) {
  E2eDatabase db;
  db.database = cp850_database();
  db.write();
  RunResult run = db.run({"-i", "-c", "CP850", "-e", "errs", "db"});
  ASSERT_EQ(run.exit_status, 0) << run.standard_output;
  EXPECT_EQ(read_file_bytes(db.folder / "errs.lib"), read_file_bytes(db.folder / "db.lib"));

  const std::string second_game_bytes =
      tags("?", "?", "\\\"\x90l\x8Ave\\\" \\\\ \xA5o\xA4o", "M\x81ller, J\x94rg", "0-1") +
      "\n1.Ra3 e5 2. 0-1\n";
  RunResult plain = db.run({"-i", "errs"});
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_output;
  Bytes pgn = read_file_bytes(db.folder / "errs.pgn");
  EXPECT_EQ(std::string(pgn.begin(), pgn.end()), second_game_bytes);
}
