/*
 * Runs the program at different -j values from one and the same folder state and reports the first
 * place where the results differ. A run is bracketed by two snapshots of its working directory:
 * the first is used to put the folder back, the second becomes part of the trace to compare.
 * Snapshots are maps sorted by path, and both the restoring and the comparing rely on that form.
 * Differences are returned as short texts, empty when there are none, which the expectations then
 * print.
 */
#include "e2e/jobs_agreement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Larger files are left unread: the sparse database of nearly 4 GiB.
constexpr uintmax_t largest_held = 64u << 20;

// Reads exactly `size` bytes and then requires the end of the file, so a file that shrank or grew
// since it was measured throws instead of giving a partial snapshot. An empty file passes, with an
// empty string.
std::string bytes_of(const fs::path& path, uintmax_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)) || in.peek() != EOF) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return bytes;
}

FolderEntry entry_of(const fs::directory_entry& entry) {
  FolderEntry state;
  // The status of the entry itself, so a link is recorded as a link whatever it points to.
  const fs::file_status status = entry.symlink_status();
  if (fs::is_symlink(status)) {
    state.kind = FolderEntry::Kind::link;
    state.bytes = fs::read_symlink(entry.path()).string();
  } else if (fs::is_directory(status)) {
    state.kind = FolderEntry::Kind::folder;
  } else if (fs::is_regular_file(status)) {
    state.kind = FolderEntry::Kind::file;
    state.size = fs::file_size(entry.path());
    state.whole = state.size <= largest_held;
    if (state.whole) {
      state.bytes = bytes_of(entry.path(), state.size);
    } else {
      // The time is kept just for files too large to hold. For the others it stays at its default,
      // so a file rewritten with the same bytes still compares equal.
      state.time = fs::last_write_time(entry.path());
    }
  }
  return state;
}

void write_in_place(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

const char* kind_name(FolderEntry::Kind kind) {
  switch (kind) {
    case FolderEntry::Kind::file: return "a file";
    case FolderEntry::Kind::folder: return "a folder";
    case FolderEntry::Kind::link: return "a link";
    case FolderEntry::Kind::other: break;
  }
  return "something else";
}

// Keeps a difference on one line and makes carriage returns visible. The loop variable is unsigned
// so that high bytes give valid digit indices: 0xE9 becomes \xe9, from 14 and 9.
std::string printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      const char digits[] = "0123456789abcdef";
      shown += std::string("\\x") + digits[c >> 4] + digits[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace

bool FolderEntry::operator==(const FolderEntry& other) const {
  return kind == other.kind && whole == other.whole && bytes == other.bytes &&
         size == other.size && time == other.time;
}

FolderState folder_state(const fs::path& folder) {
  FolderState state;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    state[fs::relative(entry.path(), folder).string()] = entry_of(entry);
  }
  return state;
}

// Works in two passes: the first removes what is new or has changed kind, the second recreates or
// rewrites what differs. Throws when something changed that the snapshot cannot reproduce.
void restore_folder(const fs::path& folder, const FolderState& before) {
  const FolderState now = folder_state(folder);
  // Deepest first, so a new folder is empty when its turn comes.
  for (auto entry = now.rbegin(); entry != now.rend(); ++entry) {
    auto old = before.find(entry->first);
    if (old == before.end() || old->second.kind != entry->second.kind) {
      fs::remove_all(folder / entry->first);
    }
  }
  // Forward order brings a folder before its contents, so a file's parent exists again by the time
  // the file is written.
  for (const auto& [name, entry] : before) {
    const fs::path path = folder / name;
    auto current = now.find(name);
    // True when an entry of the right kind is still there. One of another kind was removed above
    // and has to be made anew.
    const bool kept = current != now.end() && current->second.kind == entry.kind;
    // Skipping unchanged entries is also what lets large files through, since their bytes are not
    // held and could not be written back.
    if (kept && current->second == entry) continue;
    switch (entry.kind) {
      case FolderEntry::Kind::folder:
        fs::create_directories(path);
        break;
      case FolderEntry::Kind::link:
        // A symbolic link cannot be created over an existing name, so one with a changed target
        // has to go first.
        if (kept) fs::remove(path);
        fs::create_symlink(entry.bytes, path);
        break;
      case FolderEntry::Kind::file:
        if (!entry.whole) throw std::runtime_error("a run changed the large file " + name);
        write_in_place(path, entry.bytes);
        break;
      // Such entries carry no details and compare equal while they exist, so this is reached when
      // one has vanished or been replaced by another kind.
      case FolderEntry::Kind::other:
        throw std::runtime_error("a run changed " + name + ", which cannot be put back");
    }
  }
}

std::string text_difference(const std::string& one, const std::string& other) {
  if (one == other) return "";
  // Given both ends, mismatch stops at the end of the shorter text: "abc" against "abcd" differs
  // at byte 3.
  const auto mismatch = std::mismatch(one.begin(), one.end(), other.begin(), other.end());
  const size_t at = static_cast<size_t>(mismatch.first - one.begin());
  // Shows up to 40 bytes on either side. A difference at byte 100 prints from 60 to 140, one at
  // byte 10 from 0 to 50. The start is never past the end of either text, so substr cannot throw.
  const size_t from = at > 40 ? at - 40 : 0;
  return "first difference at byte " + std::to_string(at) + " (sizes " +
         std::to_string(one.size()) + " and " + std::to_string(other.size()) + "):\n  \"" +
         printable(one.substr(from, at - from + 40)) + "\"\n  \"" +
         printable(other.substr(from, at - from + 40)) + "\"";
}

std::string state_difference(const FolderState& one, const FolderState& other) {
  for (const auto& [name, entry] : one) {
    auto match = other.find(name);
    if (match == other.end()) return name + " is only in the first";
    const FolderEntry& second = match->second;
    if (entry.kind != second.kind) {
      return name + " is " + kind_name(entry.kind) + ", then " + kind_name(second.kind);
    }
    // Without the bytes of both files, size and time have to decide: a large file of equal size
    // but another time counts as different.
    if (!(entry.whole && second.whole) && (entry.size != second.size || entry.time != second.time)) {
      return name + " differs in size or time";
    }
    if (entry.bytes != second.bytes) return name + ": " + text_difference(entry.bytes, second.bytes);
  }
  // Names in both maps were compared above, so this pass just looks for names the first lacks.
  for (const auto& [name, entry] : other) {
    if (!one.contains(name)) return name + " is only in the second";
  }
  return "";
}

RunTrace run_with_jobs(const std::vector<std::string>& arguments, const RunOptions& options,
                       unsigned jobs) {
  const fs::path& folder = options.working_directory;
  const FolderState before = folder_state(folder);
  std::vector<std::string> with_jobs = {"-j", std::to_string(jobs)};
  with_jobs.insert(with_jobs.end(), arguments.begin(), arguments.end());
  RunTrace trace;
  trace.result = run_program(with_jobs, options);
  // Must come before the folder is put back, or the trace would lose what the run wrote.
  trace.folder = folder_state(folder);
  restore_folder(folder, before);
  return trace;
}

void expect_same_traces(const RunTrace& one, const RunTrace& four) {
  // Checked for both runs, because two runs that both hang could otherwise agree and pass.
  EXPECT_FALSE(one.result.timed_out);
  EXPECT_FALSE(four.result.timed_out);
  EXPECT_EQ(one.result.exit_status, four.result.exit_status);
  EXPECT_EQ(one.result.signal, four.result.signal);
  // Comparing through text_difference keeps a failure to a short excerpt instead of printing two
  // whole outputs.
  const std::string output = text_difference(one.result.standard_output, four.result.standard_output);
  EXPECT_TRUE(output.empty()) << "standard output: " << output;
  const std::string error = text_difference(one.result.standard_error, four.result.standard_error);
  EXPECT_TRUE(error.empty()) << "standard error: " << error;
  const std::string files = state_difference(one.folder, four.folder);
  EXPECT_TRUE(files.empty()) << "the files: " << files;
}

void expect_same_at_every_thread_layout(const std::vector<std::string>& arguments,
                                        const RunOptions& options) {
  std::string shown;
  for (const std::string& argument : arguments) shown += " " + argument;
  // Made once and used as the reference for both other layouts. This works because run_with_jobs
  // restores the folder, so the later runs start from the same files.
  const RunTrace one = run_with_jobs(arguments, options, 1);
  // Two: the writing thread converts too; four: a reading thread of its own.
  for (unsigned jobs : {2u, 4u}) {
    SCOPED_TRACE("-j 1 and -j " + std::to_string(jobs) + " with" + shown);
    expect_same_traces(one, run_with_jobs(arguments, options, jobs));
  }
}
