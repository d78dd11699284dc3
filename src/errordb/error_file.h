// One file of the error database, written through its own buffer so that a
// game's few small records cost no system call each. It owns its descriptor:
// destruction flushes and closes it, also while a fatal stop unwinds, so the
// error database keeps whatever was written before the run ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

// How a file of the error database is created: both modes truncate.
enum class CreateMode {
  write_only,  // "wb": only appended to
  read_write,  // "w+b": also rewritten in place later
};

class ErrorFile {
 public:
  explicit ErrorFile(size_t buffer_size = 16 * 1024);
  ~ErrorFile();
  ErrorFile(const ErrorFile&) = delete;
  ErrorFile& operator=(const ErrorFile&) = delete;

  // Creates the file, or empties it when it exists; false with errno set.
  bool create(const std::string& path, CreateMode mode);
  // Flushes, then closes; false when something could not be written.
  bool close();
  bool is_open() const { return fd_ != platform::no_file; }

  // Buffers `count` bytes at the position and advances past them. A failed
  // write is remembered: this and every later write and flush answer false,
  // so the failure is reported at the first call after it happened.
  bool write(const void* data, size_t count);
  // Writes out the buffer; false when a write failed now or earlier.
  bool flush();

  // Move the write position. A position past the end is allowed; writing
  // there extends the file, the bytes between reading as zeros.
  bool seek(uint64_t offset);
  bool seek_end();
  uint64_t position() const { return buffer_start_ + length_; }

  // Writes `count` bytes at `offset` straight to the file, after what is
  // buffered, and leaves the write position where it was: a field rewritten
  // in place while appending goes on. False as `write` is.
  bool write_in_place(uint64_t offset, const void* data, size_t count);

 private:
  void drain();  // writes out the buffer, remembering a failure; keeps the position
  bool write_at(const uint8_t* data, size_t count, uint64_t offset);

  platform::FileHandle fd_ = platform::no_file;
  bool ok_ = true;
  std::unique_ptr<uint8_t[]> buffer_;  // allocated at the first create
  size_t buffer_size_;
  uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  size_t length_ = 0;          // bytes waiting in buffer_
};
