#include "errordb/error_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

ErrorFile::ErrorFile(size_t buffer_size) : buffer_size_(buffer_size > 0 ? buffer_size : 1) {}

ErrorFile::~ErrorFile() { close(); }

bool ErrorFile::create(const std::string& path, CreateMode mode) {
  close();
  if (!buffer_) buffer_.reset(new uint8_t[buffer_size_]);
  const platform::FileAccess access = mode == CreateMode::read_write
                                          ? platform::FileAccess::create_read_write
                                          : platform::FileAccess::create_write;
  int error = 0;
  fd_ = platform::open_file(path, access, error);
  errno = error;
  ok_ = fd_ != platform::no_file;
  buffer_start_ = 0;
  length_ = 0;
  return ok_;
}

bool ErrorFile::close() {
  if (fd_ == platform::no_file) return ok_;
  bool written = flush();
  int ignored = 0;
  (void)platform::close_file(fd_, ignored);  // the data is out; a failing close adds nothing
  fd_ = platform::no_file;
  return written;
}

bool ErrorFile::write(const void* data, size_t count) {
  if (fd_ == platform::no_file) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (count > buffer_size_ - length_) {
    drain();
    if (count >= buffer_size_) {
      // Larger than the whole buffer: straight to the file.
      if (ok_) ok_ = write_at(bytes, count, buffer_start_);
      buffer_start_ += count;
      return ok_;
    }
  }
  std::memcpy(buffer_.get() + length_, bytes, count);
  length_ += count;
  return ok_;
}

bool ErrorFile::flush() {
  if (fd_ == platform::no_file) return ok_;
  drain();
  return ok_;
}

bool ErrorFile::seek(uint64_t offset) {
  if (fd_ == platform::no_file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  drain();
  buffer_start_ = offset;
  return true;
}

bool ErrorFile::seek_end() {
  if (fd_ == platform::no_file) return false;
  drain();
  uint64_t end = 0;
  if (!platform::file_size(fd_, end)) return false;
  buffer_start_ = end;
  return true;
}

bool ErrorFile::write_in_place(uint64_t offset, const void* data, size_t count) {
  if (fd_ == platform::no_file) return false;
  drain();
  if (ok_) ok_ = write_at(static_cast<const uint8_t*>(data), count, offset);
  return ok_;
}

void ErrorFile::drain() {
  if (length_ > 0 && ok_) ok_ = write_at(buffer_.get(), length_, buffer_start_);
  // Advances even after a failure: the bytes are dropped, but the position stays as callers count
  // it and the buffer has room again.
  buffer_start_ += length_;
  length_ = 0;
}

bool ErrorFile::write_at(const uint8_t* data, size_t count, uint64_t offset) {
  return platform::write_all_at(fd_, data, count, offset);
}
