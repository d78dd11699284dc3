// A write-only file (or an inherited descriptor such as standard output)
// behind one large buffer. A failed or short write is remembered, with its
// errno: every later write and flush answers false, so the caller reports it
// once, and can tell a reader that closed its pipe from a failing disk.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

class OutputFile {
 public:
  explicit OutputFile(size_t buffer_size = 256 * 1024);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file, or empties it when it exists; false with errno set.
  bool create(const std::string& path);
  // Writes to a file the object does not own (standard output).
  void attach(platform::FileHandle fd);
  // Flushes, then closes; false when something could not be written.
  bool close();
  bool is_open() const { return fd_ != platform::no_file; }
  platform::FileHandle descriptor() const { return fd_; }

  // Writes out the buffer; false when a write failed now or earlier.
  bool flush();
  bool ok() const { return ok_; }
  // The errno of the write (or close) that failed; 0 while none has.
  int error_number() const { return error_number_; }

  void put(char c) {
    if (holding_) [[unlikely]]
      note(1, HeldStep::reserve);
    if (length_ == buffer_size_) make_room(1);
    buffer_[length_++] = c;
  }
  void put(std::string_view text) {
    if (holding_) [[unlikely]]
      note(text.size(), HeldStep::put);
    if (text.size() > buffer_size_ - length_) {
      put_long(text);
      return;
    }
    std::memcpy(buffer_.get() + length_, text.data(), text.size());
    length_ += text.size();
  }
  void put_unsigned(uint32_t value) { put_number(value); }
  void put_signed(int64_t value) { put_number(value); }

  // Room for `count` bytes (at most the buffer's size) written straight into
  // the buffer; `commit` then says how many were used.
  char* reserve(size_t count) {
    if (holding_) [[unlikely]]
      note(count, HeldStep::reserve);
    if (buffer_size_ - length_ < count) make_room(count);
    return buffer_.get() + length_;
  }
  void commit(size_t count) { length_ += count; }
  // Bytes that can be written before the buffer must be written out.
  size_t room() const { return buffer_size_ - length_; }

  // Holding: everything written stays in memory (the buffer grows as it
  // must) with a note of each step that could write the buffer out, so that
  // the text can later be given to another file in the same steps (replay):
  // that file then fills and writes out its own buffer exactly as if the
  // text had been written to it directly. A converter on another thread
  // writes a game so, and the run hands it on in order.
  void hold();
  // Where the held text stands: a game's text lies between two marks.
  struct HeldMark {
    size_t step = 0;    // steps noted before it
    size_t offset = 0;  // bytes held before it
    size_t peak = 0;    // the furthest offset a step since the mark before it reached
  };
  HeldMark held_mark() {
    const HeldMark mark{held_steps_.size(), length_, held_peak_};
    held_peak_ = length_;
    return mark;
  }
  // Writes the held steps between two marks to `target` as they were
  // written; at once when no step among them can make `target` write out
  // its buffer.
  void replay_held(OutputFile& target, const HeldMark& from, const HeldMark& to) const;
  // Whether the held text from `from` to `to`, whose steps reach `peak` at
  // most, given to `target` now would stay in its buffer until a flush:
  // the buffer empty, and no step able to fill it.
  bool held_fits_whole(const OutputFile& target, const HeldMark& from, const HeldMark& to,
                       size_t peak) const {
    return !target.holding_ && target.length_ == 0 && peak - from.offset <= target.buffer_size_ &&
           to.offset >= from.offset;
  }
  // When it fits whole: the same as replaying it into `target` and then
  // flushing `target`, the bytes written out from here in one piece, with
  // no copy. False when a write failed now or earlier.
  bool write_held(OutputFile& target, const HeldMark& from, const HeldMark& to) const;
  // Forgets what is held, keeping the buffer's room.
  void clear_held();

 private:
  template <typename Number>
  void put_number(Number value) {
    char* at = reserve(24);
    auto [end, error] = std::to_chars(at, at + 24, value);
    (void)error;
    commit(static_cast<size_t>(end - at));
  }
  enum class HeldStep : uint8_t { reserve, put };
  struct HeldNote {
    size_t offset;  // where the step's bytes begin in the buffer
    size_t count;   // the room it reserved, or the length it put
    HeldStep step;
  };
  void note(size_t count, HeldStep step) {
    held_steps_.push_back({length_, count, step});
    if (length_ + count > held_peak_) held_peak_ = length_ + count;
  }
  void put_long(std::string_view text);
  // Room for `count` bytes: the buffer written out, or grown when holding.
  void make_room(size_t count);
  void drain();  // writes out the buffer, remembering a failure
  bool write_all(const char* data, size_t count);
  // Sets the disk space for the next writes aside, a step at a time, once
  // the file has grown past one step (a small .pgn never does); what is
  // left unused is given back at the close.
  void reserve_ahead(size_t count);
  static constexpr uint64_t reserve_step = 8 << 20;
  // Never where it would leave less than this free: on a disk near full,
  // space set aside for the .pgn could be what the error database needed.
  static constexpr uint64_t reserve_leave_free = 512 << 20;

  platform::FileHandle fd_ = platform::no_file;
  bool owns_fd_ = false;
  bool reserving_ = false;    // a file it created, until setting space aside fails
  uint64_t written_ = 0;      // bytes given to the file
  uint64_t reserved_end_ = 0;  // the space set aside reaches there
  bool ok_ = true;
  int error_number_ = 0;
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_;
  size_t length_ = 0;
  bool holding_ = false;
  std::vector<HeldNote> held_steps_;
  size_t held_peak_ = 0;  // see HeldMark
};
