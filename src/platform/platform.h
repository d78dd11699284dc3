// The operating system as the program uses it, behind one interface: files
// opened in binary mode and read or written at an offset, file identity for
// the overwrite guard, the console, the processors, whether threads may be
// started, and a monotonic clock. One side serves POSIX systems (Linux and the page),
// the other Windows; the rest of the program has no platform of its own.
//
// Names are UTF-8 on every platform. A failed call gives an errno value
// (<cerrno>'s names), which every platform's messages turn into the same
// text (error_text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An open file: a descriptor on POSIX, a handle on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

enum class FileAccess {
  read,               // an existing file, read only
  create_write,       // created, or emptied when it exists; written only
  create_read_write,  // created or emptied; also read back and rewritten
};

// Opens `path`; no_file with `error` set when it cannot be opened.
FileHandle open_file(const std::string& path, FileAccess access, int& error);
// Closes a file that open_file opened; false with `error` set when the
// close reports a failure (a write that the system kept back failed).
bool close_file(FileHandle file, int& error);

// Reads up to `count` bytes at `offset`, as many calls as it takes; fewer
// come back at the end of the file or on a read error. Safe on one file
// from several threads at once.
size_t read_at(FileHandle file, void* into, size_t count, uint64_t offset);
// Writes all `count` bytes at the file's own position (standard output, a
// pipe); false with `error` set when a write failed or took nothing (a full
// device: ENOSPC).
bool write_all(FileHandle file, const void* data, size_t count, int& error);
// Writes all `count` bytes at `offset`; false when a write failed.
bool write_all_at(FileHandle file, const void* data, size_t count, uint64_t offset);
// The size of a regular file, or for another kind (a device) where its end
// is; false when it cannot be told.
bool file_size(FileHandle file, uint64_t& size);
// Sets disk space aside for the `length` bytes of a file from `offset` on,
// without changing its size or what it holds, so that writing them later
// costs the file system less (on Linux, ext4 took a large file's writes a
// third faster so); false when nothing was set aside: another system or
// file system than Linux's ext4, or fewer than `leave_free` bytes that
// would be left free beside it.
bool reserve_space(FileHandle file, uint64_t offset, uint64_t length, uint64_t leave_free);
// Gives back the space set aside past the file's end that no write used,
// leaving its bytes as they are; false when it could not.
bool release_unused_space(FileHandle file);

FileHandle standard_output();
FileHandle standard_error();
// A terminal (POSIX) or a console window (Windows), where the progress
// counter is refreshed in place.
bool is_console(FileHandle file);

// Which file a name or an open file is, for telling two names of one file
// apart from two files: device and inode, or volume and file index. Where
// the system cannot tell an open file's volume (Wine's standard handles),
// the index alone decides: the guard then errs on the side of refusing.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t index = 0;
  bool device_known = true;
  bool operator==(const FileIdentity& other) const {
    return index == other.index && (device == other.device || !device_known || !other.device_known);
  }
};
// The file `path` names, through symlinks; false when there is no such file.
bool identify(const std::string& path, FileIdentity& identity);
// The regular file `file` is; false for anything else (a terminal, a pipe).
bool identify_regular(FileHandle file, FileIdentity& identity);

// Where creating a file at `path` would put it: its folder, by identity,
// and its name there, after the symlinks of its last component (which
// creation follows, also when they dangle).
struct CreationPlace {
  FileIdentity folder;
  std::string name;
};
// False when no file can be created there (no such folder).
bool creation_place(const std::string& path, CreationPlace& place);
// Whether two names in one folder are one name: byte for byte on POSIX,
// without regard to case on Windows.
bool same_name_in_folder(std::string_view one, std::string_view other);

// Whether `c` ends a folder's part of a path: '/' everywhere, and '\' and a
// drive's ':' on Windows.
bool is_path_separator(char c);
// Where the last component of `path` (its file's own name) begins: just
// past its last separator, or 0.
inline size_t file_name_start(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !is_path_separator(path[start - 1])) --start;
  return start;
}

// The processors this process may run on (its affinity), at least 1.
size_t available_processors();
// Whether the program may start threads of its own: not in the browser's
// build, which has none, so that every run there is the run in turn.
bool can_start_threads();
// Nanoseconds of a clock that only goes forward.
int64_t monotonic_nanoseconds();

// The program's arguments in UTF-8: argv as given on POSIX; on Windows those
// of the wide command line, since argv there is in the ANSI code page.
std::vector<std::string> program_arguments(int argc, char** argv);

// While it lives, a console window shows the program's UTF-8 texts as such
// (Windows' console output code page, put back afterwards); nothing on POSIX.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  [[maybe_unused]] unsigned previous_code_page_ = 0;
};

// The program's text for an errno value: the same on every platform, worded
// as the GNU C library words it.
std::string error_text(int error_number);

}  // namespace platform
