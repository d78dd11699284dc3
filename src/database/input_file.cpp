#include "database/input_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "database/member_names.h"

using platform::read_at;

InputFile::InputFile(size_t buffer_size)
    : buffer_(new uint8_t[buffer_size]), buffer_size_(buffer_size), bytes_(buffer_.get()) {}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path) {
  close();
  int error = 0;
  fd_ = platform::open_file(path, platform::FileAccess::read, error);
  if (fd_ == platform::no_file && error == ENOENT) {
    const std::string dos_name = with_upper_case_extension(path);
    if (dos_name != path) {
      fd_ = platform::open_file(dos_name, platform::FileAccess::read, error);
    }
  }
  errno = error;
  position_ = 0;
  buffer_start_ = 0;
  buffer_length_ = 0;
  return fd_ != platform::no_file;
}

void InputFile::close() {
  held_whole_ = false;
  bytes_ = buffer_.get();
  int ignored = 0;
  if (fd_ != platform::no_file && owns_fd_) (void)platform::close_file(fd_, ignored);
  fd_ = platform::no_file;
  owns_fd_ = true;
  buffer_start_ = 0;
  buffer_length_ = 0;
}

void InputFile::share(const InputFile& file) {
  close();
  fd_ = file.fd_;
  owns_fd_ = false;
  position_ = 0;
  if (file.held_whole_) {
    held_whole_ = true;
    bytes_ = file.bytes_;
    buffer_length_ = file.buffer_length_;
  }
}

bool InputFile::seek(int64_t offset) {
  if (fd_ == platform::no_file || offset < 0) return false;
  position_ = static_cast<uint64_t>(offset);
  return true;
}

bool InputFile::seek_end(uint64_t& position) {
  uint64_t file_size = 0;
  if (!size(file_size)) return false;
  position_ = file_size;
  position = file_size;
  return true;
}

bool InputFile::size(uint64_t& out) const {
  if (held_whole_) {
    out = buffer_length_;
    return true;
  }
  return fd_ != platform::no_file && platform::file_size(fd_, out);
}

void InputFile::preload(uint64_t max_bytes) {
  if (held_whole_) return;
  uint64_t file_size = 0;
  if (!size(file_size) || file_size > max_bytes || file_size <= buffer_size_) return;
  std::unique_ptr<uint8_t[]> whole(new (std::nothrow) uint8_t[file_size]);
  if (!whole) return;
  const size_t length = static_cast<size_t>(file_size);
  // A file that failed or changed under the read is read on as before, and
  // its reads meet what it now holds.
  if (read_at(fd_, whole.get(), length, 0) != length) return;
  buffer_ = std::move(whole);
  buffer_size_ = length;
  bytes_ = buffer_.get();
  buffer_start_ = 0;
  buffer_length_ = length;
  held_whole_ = true;
}

// Reads the buffer anew at the current position. A file held whole has
// nothing more to give.
bool InputFile::fill() {
  if (held_whole_) return false;
  buffer_start_ = position_;
  buffer_length_ = 0;
  if (position_ > static_cast<uint64_t>(INT64_MAX)) return false;
  buffer_length_ = read_at(fd_, buffer_.get(), buffer_size_, buffer_start_);
  return buffer_length_ > 0;
}

size_t InputFile::read_through_buffer(void* destination, size_t count) {
  if (fd_ == platform::no_file) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    bool in_buffer = position_ >= buffer_start_ && position_ < buffer_start_ + buffer_length_;
    if (!in_buffer) {
      if (held_whole_) break;
      size_t wanted = count - done;
      if (wanted >= buffer_size_) {
        // A large read goes straight to the destination.
        if (position_ > static_cast<uint64_t>(INT64_MAX)) break;
        const size_t got = read_at(fd_, out + done, wanted, position_);
        done += got;
        position_ += got;
        break;
      }
      if (!fill()) break;
    }
    size_t offset = static_cast<size_t>(position_ - buffer_start_);
    size_t available = buffer_length_ - offset;
    size_t take = available < count - done ? available : count - done;
    std::memcpy(out + done, bytes_ + offset, take);
    done += take;
    position_ += take;
  }
  return done;
}
