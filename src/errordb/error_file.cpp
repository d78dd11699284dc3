/*
 * Collects small writes in memory and puts them into the file with positioned writes, so the
 * descriptor's own offset plays no part. The write position is the buffer's file offset plus the
 * bytes waiting in it, and every move or in-place write drains the buffer first. One sticky flag
 * carries a write failure through all later calls until the next create.
 */
#include "errordb/error_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

ErrorFile::ErrorFile(size_t buffer_size) : buffer_size_(buffer_size > 0 ? buffer_size : 1) {}

ErrorFile::~ErrorFile() { close(); }

bool ErrorFile::create(const std::string& path, CreateMode mode) {
  close();
  if (!buffer_) buffer_.reset(new uint8_t[buffer_size_]);
  int access = mode == CreateMode::read_write ? O_RDWR : O_WRONLY;
  do {
    fd_ = ::open(path.c_str(), access | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  ok_ = fd_ >= 0;
  buffer_start_ = 0;
  length_ = 0;
  return fd_ >= 0;
}

bool ErrorFile::close() {
  if (fd_ < 0) return ok_;
  bool written = flush();
  ::close(fd_);  // the data is out; a failing close adds nothing to report
  fd_ = -1;
  return written;
}

bool ErrorFile::write(const void* data, size_t count) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // With a 4096-byte buffer holding 4000 bytes, a write of 200 exceeds the 96 left: the 4000 go
  // out and the 200 start the emptied buffer.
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
  if (fd_ < 0) return ok_;
  drain();
  return ok_;
}

bool ErrorFile::seek(uint64_t offset) {
  if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  drain();
  buffer_start_ = offset;
  return true;
}

bool ErrorFile::seek_end() {
  if (fd_ < 0) return false;
  // Drained first, or the size read below would miss the buffered bytes.
  drain();
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return false;
  uint64_t end = 0;
  if (S_ISREG(status.st_mode)) {
    end = static_cast<uint64_t>(status.st_size);
  } else {
    off_t device_end = ::lseek(fd_, 0, SEEK_END);
    if (device_end < 0) return false;
    end = static_cast<uint64_t>(device_end);
  }
  buffer_start_ = end;
  return true;
}

bool ErrorFile::write_in_place(uint64_t offset, const void* data, size_t count) {
  if (fd_ < 0) return false;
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
  while (count > 0) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    ssize_t done = ::pwrite(fd_, data, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure, since retrying could loop forever; a short write goes
    // on with the rest.
    if (done <= 0) return false;
    data += done;
    count -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return true;
}
