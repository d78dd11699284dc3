// The error database as its first export leaves it: whole copies of the
// source's ".lib" and ".bfi", the cut heads of the uninterpreted files, the
// bit files with their own name, a game count of 0, the game files empty,
// and the failures of opening a source member or creating an error file.
#include <filesystem>
#include <optional>
#include <string>

#include "error_database_fixture.h"

namespace fs = std::filesystem;

// Each case writes source members of chosen sizes, creates the error database without exporting a
// game, and compares the files on disk while the database is still open, so creation itself has to
// have written the bytes out.
TEST_F(ErrorDatabaseTest, CreationCopiesLibraryAndInformationWholeAndOtherHeadsCut) {
  struct Case {
    size_t lib_size, bfi_size, bdy_size, dsc_size, ndx_size;
  };
  // The last three sizes lie around the cuts at 40, 56 and 64 bytes. A source one byte longer,
  // such as 41 for ".bdy", loses its last byte, while a shorter one, such as 39, is copied as it
  // is and not padded.
  const Case cases[] = {
      {0, 1024, 39, 56, 65},
      {1024, 1025, 40, 30, 64},
      {1025, 0, 41, 57, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lib " + std::to_string(c.lib_size) + ", bfi " + std::to_string(c.bfi_size));
    FixtureDatabase database = database_of(3);
    // A different seed for each member, so that a head copied from the wrong source file would
    // show up in the comparison.
    database.member(Member::lib).raw = filler_bytes(c.lib_size, 1);
    database.member(Member::bfi).raw = filler_bytes(c.bfi_size, 2);
    database.member(Member::bdy).raw = filler_bytes(c.bdy_size, 3);
    database.member(Member::dsc).raw = filler_bytes(c.dsc_size, 4);
    database.member(Member::ndx).raw = filler_bytes(c.ndx_size, 5);
    write_source(database);
    ErrorDatabase db;
    create_error_database(db, source_lib, source_bfi, source_base, error_base);

    EXPECT_TRUE(db.created);
    EXPECT_EQ(error_file(".lib"), source_file(".lib"));
    // The count is the one field that differs from the source. With the empty ".bfi" of the last
    // case, storing it at 49 still makes a file of 53 zero bytes.
    EXPECT_EQ(error_file(".bfi"), with_game_count(source_file(".bfi"), 49, 0));
    EXPECT_EQ(error_file(".bdy"), slice(source_file(".bdy"), 0, 40));
    EXPECT_EQ(error_file(".dsc"), slice(source_file(".dsc"), 0, 56));
    EXPECT_EQ(error_file(".ndx"), slice(source_file(".ndx"), 0, 64));
    for (const char* extension : {".bba", ".bma", ".bgb", ".bgh", ".bgm"}) {
      EXPECT_TRUE(error_file(extension).empty()) << extension;
    }
    // Each bit file is left positioned right behind its 89-byte head, where the bytes for the
    // exported games follow.
    for (ErrorFile* bits : {&db.bic, &db.bid, &db.bim, &db.bis}) EXPECT_EQ(bits->position(), 89u);
  }
}

// The name field is a length byte at 74 and up to ten characters from 75 on, so the longest name
// ends at 84, just before the game count at 85.
TEST_F(ErrorDatabaseTest, BitFilesCarryTheSourceHeadWithTheirOwnName) {
  struct Case {
    const char* last_component;  // of the error base name
    const char* name;            // expected in the name field
    std::optional<size_t> source_bit_file_size;
  };
  const Case cases[] = {
      {"ERRS", "ERRS", std::nullopt},
      {"ABCDEFGHIJKLM", "ABCDEFGHIJ", std::nullopt},
      {"sub/", "", std::nullopt},
      // Shorter than the name's offset: the name still goes to 74.
      {"ERRS", "ERRS", 30},
  };
  // The base that ends in "sub/" puts its files inside this directory under bare extensions such
  // as ".bic", so the directory must exist before creation.
  fs::create_directory(dir / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_component);
    // 20 games: the source's bit files run past their 89-byte head.
    FixtureDatabase database = database_of(20);
    for (Member bits : {Member::bic, Member::bid, Member::bim, Member::bis}) {
      database.member(bits).truncate_at = c.source_bit_file_size;
    }
    write_source(database);
    error_base = (dir / c.last_component).string();
    std::string name = c.name;
    EXPECT_EQ(error_database_name(error_base), name);

    ErrorDatabase db;
    create_error_database(db, source_lib, source_bfi, source_base, error_base);
    for (const char* extension : bit_file_extensions) {
      SCOPED_TRACE(extension);
      Bytes expected = slice(source_file(extension), 0, 89);
      // For the 30-byte source and the name "ERRS" this grows the expectation to 79 bytes, and
      // storing the count at 85 then grows it to 89, with zeros in the gaps.
      if (expected.size() < 75 + name.size()) expected.resize(75 + name.size(), 0);
      expected[74] = static_cast<uint8_t>(name.size());
      // Only the new name's characters are replaced. What the source head holds behind them, up to
      // the count, is expected unchanged.
      std::copy(name.begin(), name.end(), expected.begin() + 75);
      EXPECT_EQ(error_file(extension), with_game_count(expected, 85, 0));
    }
  }
}

// Only the last slash matters: dots stay in the name, ten characters pass whole and the eleventh
// is dropped, and a path ending in a slash gives an empty name.
TEST(ErrorDatabaseName, IsTheLastPathComponentCutToTenCharacters) {
  EXPECT_EQ(error_database_name("/tmp/x/ERRS"), "ERRS");
  EXPECT_EQ(error_database_name("ERRS"), "ERRS");
  EXPECT_EQ(error_database_name("./a.b/c.d"), "c.d");
  EXPECT_EQ(error_database_name("dir/exactlyTEN"), "exactlyTEN");
  EXPECT_EQ(error_database_name("dir/elevenchars"), "elevenchar");
  EXPECT_EQ(error_database_name("dir/"), "");
  EXPECT_EQ(error_database_name(""), "");
}

TEST_F(ErrorDatabaseTest, MissingSourceMemberEndsTheRunNamingIt) {
  struct Case {
    Member missing;
    bool read_at_creation;  // then read before its error file is created
  };
  // The first five are copied or cut while the database is created. The last two are needed only
  // for the game's capture list, so the stop comes after creation, and whether their error files
  // exist is not checked.
  const Case cases[] = {{Member::bdy, true}, {Member::dsc, true}, {Member::ndx, true},
                        {Member::bic, true}, {Member::bis, true}, {Member::bma, false},
                        {Member::bgm, false}};
  for (const Case& c : cases) {
    std::string extension(member_extension(c.missing));
    SCOPED_TRACE(extension);
    FixtureDatabase database = database_of(3);
    database.member(c.missing).omit = true;
    write_source(database);
    fs::remove(error_path(extension));  // left by an earlier case
    ErrorDatabase db;
    try {
      export_game(db, 1, 1);
      ADD_FAILURE() << "no ProcessExit";
    } catch (const ProcessExit& stop) {
      EXPECT_EQ(stop.status, 1);
      // The message must name the source member, not the error file with the same extension.
      EXPECT_EQ(stop.console_text, "\nCan't open file " + source_path(extension) + "\n");
      EXPECT_EQ(stop.system_text, ": No such file or directory\n");
    }
    if (c.read_at_creation) {
      // The source is opened first, so a missing member leaves no empty error file behind.
      EXPECT_FALSE(fs::exists(error_path(extension)));
    }
  }
}

// The source is complete and only the error base lies in a directory that does not exist, so the
// failure can come from nothing but creating an error file. That the message names ".lib" also
// fixes it as the first one created.
TEST_F(ErrorDatabaseTest, ErrorFileThatCannotBeCreatedEndsTheRunNamingIt) {
  write_source(database_of(3));
  error_base = (dir / "missing" / "ERRS").string();
  ErrorDatabase db;
  try {
    export_game(db, 1, 1);
    ADD_FAILURE() << "no ProcessExit";
  } catch (const ProcessExit& stop) {
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.console_text, "\nCan't open file " + error_path(".lib") + "\n");
    EXPECT_EQ(stop.system_text, ": No such file or directory\n");
  }
  // The flag is set only once creation has succeeded, so a stop partway must leave it false.
  EXPECT_FALSE(db.created);
}
