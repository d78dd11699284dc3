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

class InputFile {
 public:
  explicit InputFile(size_t buffer_size = 64 * 1024);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens for reading; on failure returns false with errno set.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }

  // Moves the read position. Positions past the end are allowed (the next
  // read is then short); negative ones fail.
  bool seek(int64_t offset);
  // Moves to the end and gives that position.
  bool seek_end(uint64_t& position);
  uint64_t position() const { return position_; }
  // The file's size from its status.
  bool size(uint64_t& out) const;
  // Reads the whole file into the buffer when it is at most `max_bytes`, so
  // scattered reads afterwards cost no system call. Nothing changes when it
  // is larger or cannot be read; reads then go on as before.
  void preload(uint64_t max_bytes);
  // Maps the whole file into memory, read-only, so that every read is served
  // from the system's own cache of the file with no copy of it in this
  // process; true when it is mapped. A file that cannot be mapped (not a
  // regular one, empty, or the mapping refused) stays as it was, and reads
  // go on through the buffer.
  bool map();
  bool is_mapped() const { return mapping_ != nullptr; }
  // Makes this a second reader of the open `file`: the same descriptor and
  // the same mapping when it has one, with a read position of its own, so
  // that readers on several threads share the file's bytes. `file` must stay
  // open and keep its mapping while this one is in use; closing this one
  // leaves `file` as it is.
  void share(const InputFile& file);
  // For a mapped file read from start to end: gives back to the system the
  // mapped pages before `offset`, in steps of a few megabytes, so that the
  // pages a long walk has read do not pile up in this process's memory. A
  // later read there maps them in again; an unmapped file has nothing to
  // give back.
  void release_before(uint64_t offset) {
    if (offset - released_ >= release_step && mapping_ != nullptr) release_through(offset);
  }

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
  void release_through(uint64_t offset);

  static constexpr uint64_t release_step = 4u << 20;

  int fd_ = -1;
  bool owns_fd_ = true;  // false for a second reader (see share)
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_size_;
  // Where the bytes from buffer_start_ on are: the buffer, or the whole
  // file's mapping (which then starts at 0 and never moves).
  const uint8_t* bytes_;
  const void* mapping_ = nullptr;
  size_t mapping_size_ = 0;
  bool owns_mapping_ = false;
  uint64_t buffer_start_ = 0;  // file offset of bytes_[0]
  size_t buffer_length_ = 0;   // valid bytes at bytes_
  uint64_t position_ = 0;
  uint64_t released_ = 0;  // the mapping's pages before this are given back
};
