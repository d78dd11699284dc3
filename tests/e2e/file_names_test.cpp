// File names as users give them on each platform: members named as DOS
// wrote them (GAMES.BFI, GAMES.BGH), names with letters beyond ASCII,
// options after the name, and on Windows '\', drive letters and names that
// differ only in case. The same expected bytes on Linux and under Wine,
// except where the file systems themselves differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace fs = std::filesystem;

namespace {

const Bytes illegal_first_move = {44, 136, 255};  // 1.Ra3 (through a2) e5

// Renames every member of `base` to its DOS name: the extension in upper case.
void rename_to_dos_names(const fs::path& base) {
  for (Member member : all_members) {
    const fs::path path = member_path(base, member);
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(path, fs::path(path).replace_extension(extension));
  }
}

FixtureDatabase two_games_one_wrong() {
  FixtureDatabase database;
  database.games = {game_of({255}, 0), game_of(illegal_first_move, 2)};
  return database;
}

// A database "db" converted with -i -e errs, for its console and files.
struct ConvertedAs {
  RunResult run;
  std::string pgn;
  std::map<std::string, uint64_t> error_database;
};

std::map<std::string, uint64_t> error_database_of(const fs::path& folder) {
  std::map<std::string, uint64_t> files;
  for (const auto& [name, sum] : directory_checksums(folder)) {
    if (name.rfind("errs.", 0) == 0) files[name] = sum;
  }
  return files;
}

}  // namespace

TEST(FileNames, MembersWithUpperCaseExtensionsAreOpenedUnderTheirDosNames) {
  E2eDatabase lower;
  lower.database = two_games_one_wrong();
  lower.write();
  RunResult expected = lower.run({"-i", "-e", "errs", "db"});
  ASSERT_EQ(expected.exit_status, 0) << expected.standard_output;

  E2eDatabase dos;
  dos.database = two_games_one_wrong();
  write_database(dos.folder / "GAMES", dos.database);
  rename_to_dos_names(dos.folder / "GAMES");
  ASSERT_TRUE(fs::exists(dos.folder / "GAMES.BFI"));
  for (const char* name : {"GAMES.BFI", "GAMES", "GAMES.bfi"}) {
    SCOPED_TRACE(name);
    RunResult run = dos.run({"-i", "-e", "errs", name});
    EXPECT_EQ(run.exit_status, 0);
    // The names the program gives its files stay as they are.
    EXPECT_EQ(run.standard_output.substr(0, banner("GAMES").size()), banner("GAMES"));
    std::string console = expected.standard_output;
    for (size_t at = console.find("db."); at != std::string::npos; at = console.find("db.", at)) {
      console.replace(at, 2, "GAMES");
    }
    EXPECT_EQ(run.standard_output, console);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(text_of(dos.folder / "GAMES.pgn"), lower.pgn());
    EXPECT_EQ(error_database_of(dos.folder.path()), error_database_of(lower.folder.path()));
  }
  // A member missing under both names is named as the program names it.
  fs::remove(dos.folder / "GAMES.BGB");
  RunResult missing = dos.run({"GAMES.BFI"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.standard_output.find("\nCan't open file GAMES.bgb\n"), std::string::npos)
      << missing.standard_output;
  EXPECT_EQ(missing.standard_error, ": No such file or directory\n");
}

TEST(FileNames, TheGuardKnowsTheDosNames) {
  E2eDatabase dos;
  dos.database = two_games_one_wrong();
  write_database(dos.folder / "GAMES", dos.database);
  rename_to_dos_names(dos.folder / "GAMES");
  const std::map<std::string, uint64_t> before = directory_checksums(dos.folder.path());
  struct Case {
    std::vector<std::string> arguments;
    std::string output;  // as the banner names it
    std::string message;
  };
  const Case cases[] = {
      // The member itself, under its DOS name.
      {{"-o", "GAMES.BGB", "GAMES.BFI"},
       "GAMES.BGB",
       "\nThe output file GAMES.BGB is the source file GAMES.bgb\n"},
      // A new file under the member's own name would be read in its place.
      {{"-o", "GAMES.bgb", "GAMES.BFI"},
       "GAMES.bgb",
       "\nThe output file GAMES.bgb is the source file GAMES.bgb\n"},
      {{"-i", "-e", "GAMES", "GAMES.BFI"},
       "GAMES.pgn",
       "\nThe error database file GAMES.lib is the source file GAMES.lib\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    RunResult run = dos.run(c.arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, banner_to(c.output, "GAMES") + c.message);
    EXPECT_EQ(directory_checksums(dos.folder.path()), before);
  }
}

TEST(FileNames, NamesBeyondAsciiAndOptionsAfterTheName) {
  E2eDatabase plain;
  plain.database = two_games_one_wrong();
  plain.write();
  RunResult expected = plain.run({"-i", "-s", "db"});
  ASSERT_EQ(expected.exit_status, 0);

  const std::string name =
      "Schach-B\xC3\xBC"
      "cher";  // "Schach-Bücher" in UTF-8
  E2eDatabase named;
  named.database = two_games_one_wrong();
  write_database(named.folder / name, named.database);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-i", "-s", name + ".bfi"},
        std::vector<std::string>{name + ".bfi", "-i", "-s"},
        std::vector<std::string>{name, "-is"}}) {
    SCOPED_TRACE(arguments[0]);
    RunResult run = named.run(arguments);
    EXPECT_EQ(run.exit_status, 0);
    std::string console = expected.standard_output;
    for (size_t at = console.find("db."); at != std::string::npos; at = console.find("db.", at)) {
      console.replace(at, 2, name);
    }
    EXPECT_EQ(run.standard_output, console);
    EXPECT_EQ(text_of(named.folder / (name + ".pgn")), plain.pgn());
  }
}

// On Windows '\' and a drive's ':' end a folder's part of a name too, and
// names that differ in case name one file.
TEST(FileNames, WindowsPathsAndSpellings) {
  PAWNSHIFT_SKIP_UNLESS_WINDOWS();
  E2eDatabase db;
  db.database = two_games_one_wrong();
  fs::create_directory(db.folder / "sub");
  write_database(db.folder / "sub" / "Games", db.database);
  const std::string full = "Z:" + db.folder.path().string();
  std::string windows_full = full;
  for (char& c : windows_full) c = c == '/' ? '\\' : c;

  RunResult in_folder = db.run({"-i", "-e", "sub\\errs", "sub\\Games.PGN"});
  EXPECT_EQ(in_folder.exit_status, 0);
  EXPECT_EQ(in_folder.standard_output.substr(0, banner("sub\\Games").size()), banner("sub\\Games"));
  EXPECT_TRUE(fs::exists(db.folder / "sub" / "Games.pgn"));
  // The error database's own name in its bit files is its name without the folder.
  const Bytes bic = read_file_bytes(db.folder / "sub" / "errs.bic");
  ASSERT_GT(bic.size(), 80u);
  EXPECT_EQ(std::string(bic.begin() + 75, bic.begin() + 75 + bic[74]), "errs");

  RunResult by_drive = db.run({"-i", windows_full + "\\sub\\Games.bfi"});
  EXPECT_EQ(by_drive.exit_status, 0) << by_drive.standard_output << by_drive.standard_error;
  EXPECT_EQ(by_drive.standard_output.substr(0, banner(windows_full + "\\sub\\Games").size()),
            banner(windows_full + "\\sub\\Games"));

  const std::map<std::string, uint64_t> before = directory_checksums(db.folder.path());
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"-i", "-e", "SUB\\GAMES", "sub\\Games"},
       "\nThe error database file SUB\\GAMES.lib is the source file sub\\Games.lib\n"},
      {{"-i", "-e", ".\\sub\\games", "sub\\Games"},
       "\nThe error database file .\\sub\\games.lib is the source file sub\\Games.lib\n"},
      {{"-i", "-e", windows_full + "\\sub\\Games", "sub\\Games"},
       "\nThe error database file " + windows_full +
           "\\sub\\Games.lib is the source file sub\\Games.lib\n"},
      {{"-o", "SUB\\GAMES.BGB", "sub\\Games"},
       "\nThe output file SUB\\GAMES.BGB is the source file sub\\Games.bgb\n"},
      {{"-o", ".\\sub\\games.bfi", "sub\\Games"},
       "\nThe output file .\\sub\\games.bfi is the source file sub\\Games.bfi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[2]);
    RunResult run = db.run(c.arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.standard_output.find(c.message), std::string::npos) << run.standard_output;
    EXPECT_EQ(directory_checksums(db.folder.path()), before);
  }
}
