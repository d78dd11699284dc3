// Refusing an error database that would be created over the source itself:
// creation truncates its files, so `-e` naming the source (under any
// spelling, through a symlink or a hard link) would destroy the very files
// the run is reading. Files are compared by identity, not by name.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "errordb/error_database.h"

namespace {

// Every member an error database may have; the source has the same set.
constexpr std::string_view member_extensions[] = {
    ".lib", ".bdy", ".dsc", ".ndx", ".bfi", ".bic", ".bid",
    ".bim", ".bis", ".bba", ".bma", ".bgb", ".bgh", ".bgm",
};
// Besides its members, the run reads and writes this file of the source.
constexpr std::string_view source_output_extension = ".pgn";

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Follows symlinks; false when there is no such file.
bool identify(const std::string& path, FileIdentity& identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The source file that `error_file` is, or empty.
std::string matching_source_file(const FileIdentity& error_file,
                                 const std::string& source_base_name) {
  auto matches = [&](std::string_view extension) {
    std::string path = source_base_name + std::string(extension);
    FileIdentity source_file;
    return identify(path, source_file) && same_file(error_file, source_file) ? path : std::string();
  };
  for (std::string_view extension : member_extensions) {
    std::string path = matches(extension);
    if (!path.empty()) return path;
  }
  return matches(source_output_extension);
}

}  // namespace

std::string find_source_overwrite(const std::string& source_base_name,
                                  const std::string& error_base_name) {
  for (std::string_view extension : member_extensions) {
    std::string error_path = error_base_name + std::string(extension);
    FileIdentity error_file;
    if (!identify(error_path, error_file)) continue;
    std::string source_path = matching_source_file(error_file, source_base_name);
    if (!source_path.empty()) {
      return "\nThe error database file " + error_path + " is the source file " + source_path +
             "\n";
    }
  }
  return {};
}
