// The refusal to create an error database over the source, or the output
// over either database: the same files reached by the same name, another
// spelling, a symlink to the directory or to one member, or a hard link; the
// files the error database will create, by where they will be; and
// databases and outputs that merely look alike.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "driver/source_overwrite.h"
#include "error_database_fixture.h"

namespace fs = std::filesystem;

namespace {

// The whole text is compared, so both paths must be spelt as the check reports them: the error
// file as built from the given error base, the source file from the source base.
std::string overwrite_message(const std::string& error_path, const std::string& source_path) {
  return "\nThe error database file " + error_path + " is the source file " + source_path + "\n";
}

std::string output_message(const std::string& output, const std::string& what,
                           const std::string& member) {
  return "\nThe output file " + output + " is the " + what + " file " + member + "\n";
}

}  // namespace

// Every row gives an error base, and the check must compare the files it reaches with the source
// members and the run's output. Spelling must not matter, since a row may reach the same file by
// another path or link.
TEST_F(ErrorDatabaseTest, ErrorDatabaseOverTheSourceIsFoundByFileIdentity) {
  write_source(database_of(3));
  write_file_bytes(source_path(".pgn"), filler_bytes(10, 77));
  fs::create_directory(dir / "other");
  // The link points back at the directory holding it, so "linked_dir/games.lib" and "games.lib"
  // are one file under two paths.
  fs::create_directory_symlink(dir, dir / "linked_dir");
  const std::string other = (dir / "other" / "ERRS").string();
  const std::string relative =
      "./" + fs::relative(fs::path(source_base), fs::current_path()).string();

  struct Case {
    const char* what;
    std::function<void()> arrange;  // makes the files the error base name reaches
    std::string error_base;
    std::string message;  // empty: safe
  };
  // When the whole base coincides, several members clash at once and the expected message names
  // ".lib". Rows that link a single member expect that member's name instead.
  const Case cases[] = {
      {"same spelling", [] {}, source_base,
       overwrite_message(source_base + ".lib", source_base + ".lib")},
      {"./ inside the path", [] {}, (dir / "." / "games").string(),
       overwrite_message((dir / "." / "games").string() + ".lib", source_base + ".lib")},
      {"relative to the working directory", [] {}, relative,
       overwrite_message(relative + ".lib", source_base + ".lib")},
      {"symlink to the directory", [] {}, (dir / "linked_dir" / "games").string(),
       overwrite_message((dir / "linked_dir" / "games").string() + ".lib", source_base + ".lib")},
      {"symlink to one member", [&] { fs::create_symlink(source_path(".bgm"), other + ".bgm"); },
       other, overwrite_message(other + ".bgm", source_path(".bgm"))},
      {"hard link to one member",
       [&] { fs::create_hard_link(source_path(".bdy"), other + ".bdy"); }, other,
       overwrite_message(other + ".bdy", source_path(".bdy"))},
      {"member that is the source's output",
       [&] { fs::create_hard_link(source_path(".pgn"), other + ".ndx"); }, other,
       overwrite_message(other + ".ndx", source_path(".pgn"))},
      {"a copy of the source",
       [&] {
         // The copies have the same bytes but are separate files, so equal content alone must not
         // count as a clash. The stem filter skips the directories, and the walk is not recursive,
         // so files copied into "other" are not visited.
         for (const auto& entry : fs::directory_iterator(dir)) {
           if (entry.path().stem() == "games") {
             fs::copy_file(entry.path(), other + entry.path().extension().string());
           }
         }
       },
       other, ""},
      {"no error database yet", [] {}, other, ""},
      {"another database of the same name elsewhere",
       [&] { write_file_bytes(other + ".lib", source_file(".lib")); },
       (dir / "other" / "games").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the folder drops links left by the previous row without touching their targets. It
    // must exist again before arrange runs, because the rows create their files in it.
    fs::remove_all(dir / "other");
    fs::create_directory(dir / "other");
    c.arrange();
    EXPECT_EQ(find_source_overwrite(source_base, c.error_base, source_path(".pgn")), c.message);
  }
  // Checking never touches a file.
  EXPECT_EQ(source_file(".lib"), *member_bytes(source, Member::lib));

  // With -o the output is another file: that one is guarded, the source's
  // own .pgn no longer; standard output is no file by name.
  const std::string output = (dir / "out.pgn").string();
  write_file_bytes(output, filler_bytes(10, 78));
  fs::remove_all(dir / "other");
  fs::create_directory(dir / "other");
  // Two links are set up: ".bba" leads to the new output and ".ndx" to the source's own .pgn. Only
  // the first may be reported here.
  fs::create_hard_link(output, other + ".bba");
  fs::create_hard_link(source_path(".pgn"), other + ".ndx");
  EXPECT_EQ(find_source_overwrite(source_base, other, output),
            overwrite_message(other + ".bba", output));
  // With ".bba" gone the ".ndx" link remains, which shows that the source's .pgn is accepted once
  // the output is elsewhere. The empty output path in the last check gives the same answer.
  fs::remove(other + ".bba");
  EXPECT_EQ(find_source_overwrite(source_base, other, output), "");
  EXPECT_EQ(find_source_overwrite(source_base, other, ""), "");
}

// Existing files can be matched by identity, but error members not yet created have none, so those
// rows depend on where the name would lead, through directory links and dangling symlinks too.
TEST_F(ErrorDatabaseTest, OutputOverEitherDatabaseIsFoundByIdentityOrByPlace) {
  write_source(database_of(3));
  write_file_bytes(source_path(".pgn"), filler_bytes(10, 77));
  fs::create_directory_symlink(dir, dir / "linked_dir");
  const std::string elsewhere = (dir / "other").string();
  const std::string linked = (dir / "linked_dir").string();

  struct Case {
    const char* what;
    std::function<void()> arrange;  // in a fresh folder "other"
    std::string output;
    bool with_error_database;
    std::string message;  // empty: safe
  };
  // The message repeats the output as given, but names the member by its database's own path, even
  // when a link led there. The same ".bgh" error path is refused with an error database and
  // accepted without one.
  const Case cases[] = {
      {"a source member", [] {}, source_path(".bgh"), false,
       output_message(source_path(".bgh"), "source", source_path(".bgh"))},
      {"a source member through a symlinked directory", [] {}, linked + "/games.bfi", false,
       output_message(linked + "/games.bfi", "source", source_path(".bfi"))},
      {"a symlink to a source member",
       [&] { fs::create_symlink(source_path(".lib"), elsewhere + "/out.pgn"); },
       elsewhere + "/out.pgn", false,
       output_message(elsewhere + "/out.pgn", "source", source_path(".lib"))},
      {"a hard link to a source member",
       [&] { fs::create_hard_link(source_path(".bgb"), elsewhere + "/out.pgn"); },
       elsewhere + "/out.pgn", true,
       output_message(elsewhere + "/out.pgn", "source", source_path(".bgb"))},
      {"the source's own .pgn, no member", [] {}, source_path(".pgn"), true, ""},
      {"an error member still to be created", [] {}, error_path(".bgh"), true,
       output_message(error_path(".bgh"), "error database", error_path(".bgh"))},
      {"the same, spelt through the symlinked directory", [] {}, linked + "/./ERRS.bgm", true,
       output_message(linked + "/./ERRS.bgm", "error database", error_path(".bgm"))},
      {"a dangling symlink to an error member",
       [&] { fs::create_symlink(error_path(".bfi"), elsewhere + "/out.pgn"); },
       elsewhere + "/out.pgn", true,
       output_message(elsewhere + "/out.pgn", "error database", error_path(".bfi"))},
      {"an existing error member",
       [&] {
         // A hard link needs an existing file, so the output is written first and the error member
         // is then made a second name for it.
         write_file_bytes(elsewhere + "/out.pgn", {1});
         fs::create_hard_link(elsewhere + "/out.pgn", error_path(".bis"));
       },
       elsewhere + "/out.pgn", true,
       output_message(elsewhere + "/out.pgn", "error database", error_path(".bis"))},
      {"an error member's name without -e", [] {}, error_path(".bgh"), false, ""},
      {"a member name in another folder", [] {}, elsewhere + "/ERRS.bgh", true, ""},
      {"a fresh file", [] {}, elsewhere + "/out.pgn", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    // These error members lie outside "other", so clearing that folder does not remove them. A
    // leftover ".bis" would spoil the rows that need members still to be created; removing a
    // missing file is no error.
    for (const char* extension : {".bfi", ".bis", ".bgh", ".bgm"}) {
      fs::remove(error_path(extension));
    }
    c.arrange();
    // A named output has its path in both text fields and -1 for the descriptor; the standard
    // output checks below give a display name, an empty path and an open descriptor.
    RunOutput output{c.output, c.output, -1};
    // An empty error base stands for a run without an error database, which leaves only the source
    // members to compare.
    EXPECT_EQ(find_output_overwrite(output, source_base, c.with_error_database ? error_base : ""),
              c.message);
  }
  EXPECT_EQ(source_file(".bgh"), *member_bytes(source, Member::bgh));

  // Standard output: the file it is open on, when that is a regular one.
  int member = ::open(source_path(".bma").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(member, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string name = "<standard output>";
  // With no path to follow, the match can come only from the open descriptor, and the message
  // shows the display name in place of a path.
  EXPECT_EQ(find_output_overwrite({name, "", member}, source_base, error_base),
            output_message(name, "source", source_path(".bma")));
  // A pipe is no regular file, so it cannot be a member of either database and gives an empty
  // message.
  EXPECT_EQ(find_output_overwrite({name, "", pipe_ends[1]}, source_base, error_base), "");
  for (int fd : {member, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}
