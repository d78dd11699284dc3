// The refusal to create an error database over the source: the same files
// reached by the same name, another spelling, a symlink to the directory or
// to one member, or a hard link, and databases that merely look alike.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "error_database_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each file is named in its own base's spelling: reached through linked_dir, the first path runs
// through the link while the second still starts with source_base.
std::string overwrite_message(const std::string& error_path, const std::string& source_path) {
  return "\nThe error database file " + error_path + " is the source file " + source_path + "\n";
}

}  // namespace

TEST_F(ErrorDatabaseTest, ErrorDatabaseOverTheSourceIsFoundByFileIdentity) {
  write_source(database_of(3));
  // One case hard-links to this .pgn, and a hard link can only be made to a file that exists.
  write_file_bytes(source_path(".pgn"), filler_bytes(10, 77));
  fs::create_directory(dir / "other");
  // The link lies beside "other", not in it, so emptying "other" before each case leaves it in
  // place.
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
  // The lambdas capture by reference and run only in the loop below, once "other" is empty again.
  // Where all members coincide, the expected message names the .lib.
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
         // games.bdy becomes ERRS.bdy with the same bytes but an identity of its own, so equal
         // content must not count as the source. The iterator does not descend, and the stems
         // "other" and "linked_dir" are skipped.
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
    // A link left by an earlier case would make create_symlink or create_hard_link throw, or be
    // found in a later case. remove_all deletes the links themselves, so the source files they
    // lead to survive.
    fs::remove_all(dir / "other");
    fs::create_directory(dir / "other");
    c.arrange();
    EXPECT_EQ(find_source_overwrite(source_base, c.error_base), c.message);
  }
  // Checking never touches a file.
  EXPECT_EQ(source_file(".lib"), *member_bytes(source, Member::lib));
}
