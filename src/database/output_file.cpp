#include "database/output_file.h"

#include <algorithm>
#include <cerrno>

OutputFile::OutputFile(size_t buffer_size)
    : buffer_(new char[buffer_size]), buffer_size_(buffer_size) {}

OutputFile::~OutputFile() { close(); }

bool OutputFile::create(const std::string& path) {
  close();
  int error = 0;
  fd_ = platform::open_file(path, platform::FileAccess::create_write, error);
  errno = error;
  owns_fd_ = true;
  ok_ = fd_ != platform::no_file;
  reserving_ = ok_;
  written_ = 0;
  reserved_end_ = 0;
  error_number_ = 0;
  length_ = 0;
  return ok_;
}

void OutputFile::attach(platform::FileHandle fd) {
  close();
  fd_ = fd;
  owns_fd_ = false;
  reserving_ = false;
  ok_ = true;
  error_number_ = 0;
  length_ = 0;
}

bool OutputFile::close() {
  if (fd_ == platform::no_file) return ok_;
  bool written = flush();
  // What no write used is given back. Should that fail, the file's bytes
  // are still whole: only the space stays taken until the file is removed.
  if (reserved_end_ > 0) (void)platform::release_unused_space(fd_);
  reserved_end_ = 0;
  int error = 0;
  if (owns_fd_ && !platform::close_file(fd_, error)) {
    if (written) error_number_ = error;
    written = false;
  }
  fd_ = platform::no_file;
  owns_fd_ = false;
  return written;
}

bool OutputFile::flush() {
  if (!holding_) drain();
  return ok_;
}

void OutputFile::drain() {
  if (length_ > 0 && ok_) ok_ = write_all(buffer_.get(), length_);
  length_ = 0;
}

void OutputFile::make_room(size_t count) {
  if (!holding_) {
    drain();
    return;
  }
  size_t size = buffer_size_ * 2;
  // Doubling may fall short: 256 KiB holding 200 KiB that gets 400 KiB more must grow to 600 KiB,
  // not 512.
  if (size < length_ + count) size = length_ + count;
  std::unique_ptr<char[]> grown(new char[size]);
  if (length_ > 0) std::memcpy(grown.get(), buffer_.get(), length_);
  buffer_ = std::move(grown);
  buffer_size_ = size;
}

void OutputFile::hold() {
  close();
  holding_ = true;
  ok_ = true;
  clear_held();
}

// Marks taken earlier must not be used after this, as offsets and steps restart at 0.
void OutputFile::clear_held() {
  length_ = 0;
  held_peak_ = 0;
  held_steps_.clear();
}

void OutputFile::replay_held(OutputFile& target, const HeldMark& from, const HeldMark& to) const {
  // A step makes the target write out its buffer only when it reserves more
  // than the room left; when even the furthest step fits, none does, and
  // the bytes go in one copy.
  if (!target.holding_ && to.peak - from.offset <= target.room()) {
    std::memcpy(target.buffer_.get() + target.length_, buffer_.get() + from.offset,
                to.offset - from.offset);
    target.length_ += to.offset - from.offset;
    return;
  }
  for (size_t i = from.step; i < to.step; ++i) {
    const HeldNote& note = held_steps_[i];
    const size_t end = i + 1 < held_steps_.size() ? held_steps_[i + 1].offset : length_;
    const std::string_view bytes(buffer_.get() + note.offset, end - note.offset);
    if (note.step == HeldStep::put) {
      target.put(bytes);
    } else {
      // Asks for the room first reserved, not the bytes used: a one-digit number reserved 24, and
      // the target must drain just where those 24 would have made it.
      char* at = target.reserve(note.count);
      std::memcpy(at, bytes.data(), bytes.size());
      target.commit(bytes.size());
    }
  }
}

bool OutputFile::write_held(OutputFile& target, const HeldMark& from, const HeldMark& to) const {
  if (to.offset > from.offset && target.ok_) {
    target.ok_ = target.write_all(buffer_.get() + from.offset, to.offset - from.offset);
  }
  return target.ok_;
}

void OutputFile::put_long(std::string_view text) {
  if (holding_) {
    make_room(text.size());
    std::memcpy(buffer_.get() + length_, text.data(), text.size());
    length_ += text.size();
    return;
  }
  // Buffered bytes go out first to keep the order; a text larger than the whole buffer then
  // bypasses it.
  drain();
  if (text.size() <= buffer_size_) {
    std::memcpy(buffer_.get(), text.data(), text.size());
    length_ = text.size();
  } else if (ok_) {
    ok_ = write_all(text.data(), text.size());
  }
}

bool OutputFile::write_all(const char* data, size_t count) {
  if (fd_ == platform::no_file) return false;
  if (reserving_) reserve_ahead(count);
  written_ += count;
  return platform::write_all(fd_, data, count, error_number_);
}

void OutputFile::reserve_ahead(size_t count) {
  const uint64_t end = written_ + count;
  if (end <= reserved_end_ || written_ < reserve_step) return;
  const uint64_t from = std::max(written_, reserved_end_);
  const uint64_t to = end + reserve_step;
  reserving_ = platform::reserve_space(fd_, from, to - from, reserve_leave_free);
  if (reserving_) reserved_end_ = to;
}
