// A read-only file with its own read buffer. Reads are positioned like a
// stdio stream's (seek, then read forward), but a forward walk through the
// file costs one system call per buffer, not one per record. The file is
// never opened for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"

class InputFile {
 public:
  explicit InputFile(size_t buffer_size = 64 * 1024);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens for reading; on failure returns false with errno set. A member
  // of a database copied from DOS has its extension in upper case: a name
  // whose extension has lower-case letters and that names no file is
  // opened with the extension in upper case instead (GAMES.BGH for
  // GAMES.bgh); the caller keeps naming it as it asked.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return fd_ != platform::no_file; }
  platform::FileHandle descriptor() const { return fd_; }

  // Moves the read position. Positions past the end are allowed (the next
  // read is then short); negative ones fail.
  bool seek(int64_t offset);
  // Moves to the end and gives that position.
  bool seek_end(uint64_t& position);
  uint64_t position() const { return position_; }
  // The file's size from its status; for a file held whole, the size it had
  // when it was read.
  bool size(uint64_t& out) const;
  // Reads the whole file into memory when it is at most `max_bytes` (and
  // larger than the buffer), so that scattered reads afterwards cost no
  // system call. The file is then held as it was read: a later change to it
  // on disk, a shrinking included, is not seen, and reads past the bytes
  // held come back short. Nothing changes when the file is larger, cannot
  // be read whole, or there is no memory for it; reads then go on through
  // the buffer.
  void preload(uint64_t max_bytes);
  bool is_held_whole() const { return held_whole_; }
  // Makes this a second reader of the open `file`: the same descriptor, and
  // the same bytes in memory when `file` holds it whole, with a read
  // position of its own, so that readers on several threads share the
  // file's one copy. `file` must stay open while this one is in use;
  // closing this one leaves `file` as it is.
  void share(const InputFile& file);

  // Reads up to `count` bytes at the position and advances past them; fewer
  // come back at the end of the file or on a read error.
  size_t read(void* destination, size_t count) {
    // The common case, a record that lies whole in the buffer, without a call.
    const uint64_t offset = buffered_offset();
    if (offset <= buffer_length_ && count <= buffer_length_ - offset) {
      std::memcpy(destination, bytes_ + offset, count);
      position_ += count;
      return count;
    }
    return read_through_buffer(destination, count);
  }
  // The next `count` bytes in place in the buffer, the position moved past
  // them as a read would, when they all lie there; `readable` then says how
  // many bytes the buffer holds from there on. Null, and nothing changed,
  // when they do not: a read then takes them as before.
  const uint8_t* view(size_t count, size_t& readable) {
    const uint64_t offset = buffered_offset();
    if (offset <= buffer_length_ && count <= buffer_length_ - offset) {
      readable = static_cast<size_t>(buffer_length_ - offset);
      position_ += count;
      return bytes_ + offset;
    }
    return nullptr;
  }
  // The same as a seek to `offset` followed by `view`, when the bytes lie
  // in the buffer; null, and nothing changed, when they do not.
  const uint8_t* view_at(uint64_t offset, size_t count, size_t& readable) {
    const uint64_t in_buffer = offset - buffer_start_;
    if (in_buffer <= buffer_length_ && count <= buffer_length_ - in_buffer) {
      readable = static_cast<size_t>(buffer_length_ - in_buffer);
      position_ = offset + count;
      return bytes_ + in_buffer;
    }
    return nullptr;
  }

 private:
  // The position's offset in the buffer. It is past the buffer's length
  // when the position lies outside the buffer, before it included (the
  // difference wraps), and when the file is closed (the buffer then holds
  // nothing), so one test tells a read that the buffer can serve.
  uint64_t buffered_offset() const { return position_ - buffer_start_; }
  size_t read_through_buffer(void* destination, size_t count);
  bool fill();

  platform::FileHandle fd_ = platform::no_file;
  bool owns_fd_ = true;  // false for a second reader (see share)
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_size_;
  // Where the bytes from buffer_start_ on are: the buffer, or for a second
  // reader of a file held whole, the first reader's buffer.
  const uint8_t* bytes_;
  // The whole file is at bytes_ from offset 0 on, and is never read again.
  bool held_whole_ = false;
  uint64_t buffer_start_ = 0;  // file offset of bytes_[0]
  size_t buffer_length_ = 0;   // valid bytes at bytes_
  uint64_t position_ = 0;
};
