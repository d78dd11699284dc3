// The POSIX side of the platform (Linux, and the page's emscripten).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <sched.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace platform {

namespace {

int descriptor_of(FileHandle file) { return static_cast<int>(file); }

}  // namespace

FileHandle open_file(const std::string& path, FileAccess access, int& error) {
  int flags = O_RDONLY;
  if (access == FileAccess::create_write) flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (access == FileAccess::create_read_write) flags = O_RDWR | O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return fd < 0 ? no_file : fd;
}

bool close_file(FileHandle file, int& error) {
  if (::close(descriptor_of(file)) == 0) return true;
  error = errno;
  return false;
}

size_t read_at(FileHandle file, void* into, size_t count, uint64_t offset) {
  auto* bytes = static_cast<uint8_t*>(into);
  size_t got = 0;
  while (got < count) {
    if (offset + got > static_cast<uint64_t>(INT64_MAX)) break;
    ssize_t done =
        ::pread(descriptor_of(file), bytes + got, count - got, static_cast<off_t>(offset + got));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    got += static_cast<size_t>(done);
  }
  return got;
}

bool write_all(FileHandle file, const void* data, size_t count, int& error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    ssize_t done = ::write(descriptor_of(file), bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error = done < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

bool write_all_at(FileHandle file, const void* data, size_t count, uint64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    ssize_t done = ::pwrite(descriptor_of(file), bytes, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    count -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return true;
}

bool file_size(FileHandle file, uint64_t& size) {
  struct stat status {};
  if (::fstat(descriptor_of(file), &status) != 0) return false;
  if (S_ISREG(status.st_mode)) {
    size = static_cast<uint64_t>(status.st_size);
    return true;
  }
  // Not a regular file: ask the descriptor where its end is.
  off_t end = ::lseek(descriptor_of(file), 0, SEEK_END);
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

#if defined(__linux__)
bool reserve_space(FileHandle file, uint64_t offset, uint64_t length, uint64_t leave_free) {
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      length > static_cast<uint64_t>(INT64_MAX) - offset) {
    return false;
  }
  struct statfs file_system {};
  if (::fstatfs(descriptor_of(file), &file_system) != 0 || file_system.f_bsize <= 0) return false;
  // Only on ext4 (whose magic ext2 and ext3 share), where the gain was
  // measured and blocks past a file's end are an ordinary state: a run
  // killed before it gives them back leaves a sound file system. On FAT,
  // for one, they would be clusters past the file's size.
  constexpr decltype(file_system.f_type) ext4_magic = 0xEF53;
  if (file_system.f_type != ext4_magic) return false;
  // In the file system's blocks, so that no product overflows.
  const auto block = static_cast<uint64_t>(file_system.f_bsize);
  const uint64_t wanted_blocks = length / block + leave_free / block + 2;
  if (file_system.f_bavail < wanted_blocks) return false;
  // The file keeps its size: a run that is stopped at any point leaves
  // only what it wrote, with nothing after it.
  return ::fallocate(descriptor_of(file), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

bool release_unused_space(FileHandle file) {
  struct stat status {};
  if (::fstat(descriptor_of(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // Cutting a file at its own size frees the blocks set aside beyond it.
  return ::ftruncate(descriptor_of(file), status.st_size) == 0;
}
#else
bool reserve_space(FileHandle, uint64_t, uint64_t, uint64_t) { return false; }
bool release_unused_space(FileHandle) { return true; }
#endif

FileHandle standard_output() { return STDOUT_FILENO; }
FileHandle standard_error() { return STDERR_FILENO; }

bool is_console(FileHandle file) { return ::isatty(descriptor_of(file)) == 1; }

bool identify(const std::string& path, FileIdentity& identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

bool identify_regular(FileHandle file, FileIdentity& identity) {
  struct stat status {};
  if (::fstat(descriptor_of(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

bool creation_place(const std::string& path, CreationPlace& place) {
  namespace fs = std::filesystem;
  fs::path target = path;
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
    fs::path link = fs::read_symlink(target, error);
    if (error) return false;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  place.name = target.filename().string();
  fs::path folder = target.parent_path();
  return identify(folder.empty() ? std::string(".") : folder.string(), place.folder);
}

bool same_name_in_folder(std::string_view one, std::string_view other) { return one == other; }

bool is_path_separator(char c) { return c == '/'; }

size_t available_processors() {
#if defined(__linux__)
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 1;
  return static_cast<size_t>(std::max(CPU_COUNT(&processors), 1));
#else
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<size_t>(online) : 1;
#endif
}

bool can_start_threads() {
#if defined(__EMSCRIPTEN__)
  return false;
#else
  return true;
#endif
}

int64_t monotonic_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace platform
