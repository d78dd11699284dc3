// Refusing to write over the files the run reads. Creating the error
// database truncates its files, and so does creating the PGN output: `-e` or
// `-o` naming a source member (under any spelling, through a symlink or a
// hard link) would destroy the very files the run is reading, and an output
// that is a member of the error database would be written into by both.
// Existing files are compared by identity, not by name; a file still to be
// created by the place it would be created at. A source member is also
// found under its DOS name, the extension in upper case, as the run opens it.
#include "driver/source_overwrite.h"

#include <string>
#include <string_view>

#include "database/member_names.h"
#include "platform/platform.h"

namespace {

// Every member an error database may have; the source has the same set.
constexpr std::string_view member_extensions[] = {
    ".lib", ".bdy", ".dsc", ".ndx", ".bfi", ".bic", ".bid",
    ".bim", ".bis", ".bba", ".bma", ".bgb", ".bgh", ".bgm",
};

using platform::CreationPlace;
using platform::creation_place;
using platform::FileIdentity;
using platform::identify;

bool same_file(const FileIdentity& a, const FileIdentity& b) { return a == b; }

// A source member, under the name the run gives it or, when that names no
// file, with its extension in upper case.
bool identify_member(const std::string& path, FileIdentity& identity) {
  return identify(path, identity) || identify(with_upper_case_extension(path), identity);
}

// The source file that `error_file` is, or empty. Besides the members, the
// run writes its output, a file of its own that creation must not truncate.
std::string matching_source_file(const FileIdentity& error_file,
                                 const std::string& source_base_name,
                                 const std::string& output_path) {
  auto matches = [&](const std::string& path) {
    FileIdentity source_file;
    return identify(path, source_file) && same_file(error_file, source_file);
  };
  for (std::string_view extension : member_extensions) {
    std::string path = source_base_name + std::string(extension);
    FileIdentity source_file;
    if (identify_member(path, source_file) && same_file(error_file, source_file)) return path;
  }
  return !output_path.empty() && matches(output_path) ? output_path : std::string();
}

bool same_place(const CreationPlace& a, const CreationPlace& b) {
  return same_file(a.folder, b.folder) && platform::same_name_in_folder(a.name, b.name);
}

// The source member that only its DOS name holds and whose own name a file
// created at `place` would take, or empty: the run would then read the new
// file in that member's place.
std::string shadowed_member(const CreationPlace& place, const std::string& source_base_name) {
  for (std::string_view extension : member_extensions) {
    const std::string member = source_base_name + std::string(extension);
    FileIdentity ignored;
    CreationPlace member_place;
    if (!identify(member, ignored) && identify(with_upper_case_extension(member), ignored) &&
        creation_place(member, member_place) && same_place(place, member_place)) {
      return member;
    }
  }
  return {};
}

// The output as the checks see it: the file it is, when there is one.
struct OutputFileState {
  bool exists = false;
  FileIdentity identity;
  bool placed = false;  // a file still to be created, with its place
  CreationPlace place;
};

OutputFileState output_state(const RunOutput& output) {
  OutputFileState state;
  if (output.path.empty()) {
    // Only a regular file can be a member; a terminal or a pipe is none.
    state.exists = platform::identify_regular(output.descriptor, state.identity);
    return state;
  }
  state.exists = identify(output.path, state.identity);
  if (!state.exists) state.placed = creation_place(output.path, state.place);
  return state;
}

// Whether the output is `member`: the same existing file, or both still to
// be created at one place.
bool output_is(const OutputFileState& output, const std::string& member) {
  FileIdentity member_identity;
  if (identify(member, member_identity)) {
    return output.exists && same_file(output.identity, member_identity);
  }
  CreationPlace member_place;
  return output.placed && creation_place(member, member_place) &&
         same_place(output.place, member_place);
}

}  // namespace

std::string find_source_overwrite(const std::string& source_base_name,
                                  const std::string& error_base_name,
                                  const std::string& output_path) {
  for (std::string_view extension : member_extensions) {
    std::string error_path = error_base_name + std::string(extension);
    FileIdentity error_file;
    std::string source_path;
    if (identify(error_path, error_file)) {
      source_path = matching_source_file(error_file, source_base_name, output_path);
    } else if (CreationPlace place; creation_place(error_path, place)) {
      source_path = shadowed_member(place, source_base_name);
    }
    if (!source_path.empty()) {
      return "\nThe error database file " + error_path + " is the source file " + source_path +
             "\n";
    }
  }
  return {};
}

std::string find_output_overwrite(const RunOutput& output, const std::string& source_base_name,
                                  const std::string& error_base_name) {
  const OutputFileState state = output_state(output);
  // A source member that does not exist is never created by the run; one
  // that has only its DOS name would be read from the output.
  if (state.placed) {
    const std::string source_path = shadowed_member(state.place, source_base_name);
    if (!source_path.empty()) {
      return "\nThe output file " + output.name + " is the source file " + source_path + "\n";
    }
  }
  if (state.exists) {
    for (std::string_view extension : member_extensions) {
      std::string source_path = source_base_name + std::string(extension);
      FileIdentity source_file;
      if (identify_member(source_path, source_file) && same_file(state.identity, source_file)) {
        return "\nThe output file " + output.name + " is the source file " + source_path + "\n";
      }
    }
  }
  if (error_base_name.empty()) return {};
  for (std::string_view extension : member_extensions) {
    std::string error_path = error_base_name + std::string(extension);
    if (output_is(state, error_path)) {
      return "\nThe output file " + output.name + " is the error database file " + error_path +
             "\n";
    }
  }
  return {};
}
