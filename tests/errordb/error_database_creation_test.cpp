// The error database as its first export leaves it: whole copies of the
// source's ".lib" and ".bfi", the cut heads of the uninterpreted files, the
// bit files with their own name, the game files empty, and the failures of
// opening a source member or creating an error file.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "error_database_fixture.h"

namespace fs = std::filesystem;

namespace {

struct CopyCase {
  size_t lib_size, bfi_size, bdy_size, dsc_size, ndx_size;
};

}  // namespace

TEST_F(ErrorDatabaseTest, CreationCopiesLibraryAndInformationWholeAndOtherHeadsCut) {
  const CopyCase cases[] = {
      {0, 1024, 39, 56, 65},
      {1024, 1025, 40, 30, 64},
      {1025, 0, 41, 57, 0},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE("lib " + std::to_string(c.lib_size) + ", bfi " + std::to_string(c.bfi_size));
    SourceLayout sizes;
    sizes.lib_size = c.lib_size;
    sizes.bfi_size = c.bfi_size;
    sizes.bdy_size = c.bdy_size;
    sizes.dsc_size = c.dsc_size;
    sizes.ndx_size = c.ndx_size;
    write_source(sizes);
    ErrorDatabase db;
    create_error_database(db, source_lib, source_bfi, source_base, error_base);

    EXPECT_TRUE(db.created);
    EXPECT_EQ(error_file(".lib"), source_file(".lib"));
    EXPECT_EQ(error_file(".bfi"), source_file(".bfi"));
    EXPECT_EQ(error_file(".bdy"), slice(source_file(".bdy"), 0, 40));
    EXPECT_EQ(error_file(".dsc"), slice(source_file(".dsc"), 0, 56));
    EXPECT_EQ(error_file(".ndx"), slice(source_file(".ndx"), 0, 64));
    for (const char* extension : {".bba", ".bma", ".bgb", ".bgh", ".bgm"}) {
      EXPECT_TRUE(error_file(extension).empty()) << extension;
    }
    for (ErrorFile* bits : {&db.bic, &db.bid, &db.bim, &db.bis}) EXPECT_EQ(bits->position(), 89u);
  }
}

namespace {

struct NameCase {
  const char* last_component;  // of the error base name
  const char* name;            // expected in the name field
  size_t bit_file_size;        // of the source's bit files
};

}  // namespace

TEST_F(ErrorDatabaseTest, BitFilesCarryTheSourceHeadWithTheirOwnName) {
  const NameCase cases[] = {
      {"ERRS", "ERRS", 120},
      {"ABCDEFGHIJKLM", "ABCDEFGHIJ", 120},
      {"sub/", "", 120},
      {"ERRS", "ERRS", 89},
      // Shorter than the name's offset: the name still goes to 74.
      {"ERRS", "ERRS", 30},
  };
  fs::create_directory(dir / "sub");
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.last_component) + ", source " + std::to_string(c.bit_file_size));
    SourceLayout sizes;
    sizes.bit_file_size = c.bit_file_size;
    write_source(sizes);
    error_base = (dir / c.last_component).string();
    std::string name = c.name;
    EXPECT_EQ(error_database_name(error_base), name);

    ErrorDatabase db;
    create_error_database(db, source_lib, source_bfi, source_base, error_base);
    for (const char* extension : bit_file_extensions) {
      SCOPED_TRACE(extension);
      Bytes expected = slice(source_file(extension), 0, 89);
      if (expected.size() < 75 + name.size()) expected.resize(75 + name.size(), 0);
      expected[74] = static_cast<uint8_t>(name.size());
      std::copy(name.begin(), name.end(), expected.begin() + 75);
      EXPECT_EQ(error_file(extension), expected);
    }
  }
}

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
  struct Member {
    const char* extension;
    bool read_at_creation;  // then read before its error file is created
  };
  const Member members[] = {{".bdy", true}, {".dsc", true},  {".ndx", true}, {".bic", true},
                            {".bis", true}, {".bma", false}, {".bgm", false}};
  for (const auto& [extension, read_at_creation] : members) {
    SCOPED_TRACE(extension);
    write_source(SourceLayout{});
    fs::remove(source_path(extension));
    fs::remove(error_path(extension));  // left by an earlier case
    ErrorDatabase db;
    try {
      export_game(db, 1, 10, 1);
      ADD_FAILURE() << "no ProcessExit";
    } catch (const ProcessExit& stop) {
      EXPECT_EQ(stop.status, 1);
      EXPECT_EQ(stop.console_text, "\nCan't open file " + source_path(extension) + "\n");
      EXPECT_EQ(stop.system_text, ": No such file or directory\n");
    }
    if (read_at_creation) {
      EXPECT_FALSE(fs::exists(error_path(extension)));
    }
  }
}

TEST_F(ErrorDatabaseTest, ErrorFileThatCannotBeCreatedEndsTheRunNamingIt) {
  write_source(SourceLayout{});
  error_base = (dir / "missing" / "ERRS").string();
  ErrorDatabase db;
  try {
    export_game(db, 1, 10, 1);
    ADD_FAILURE() << "no ProcessExit";
  } catch (const ProcessExit& stop) {
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.console_text, "\nCan't open file " + error_path(".lib") + "\n");
    EXPECT_EQ(stop.system_text, ": No such file or directory\n");
  }
  EXPECT_FALSE(db.created);
}
