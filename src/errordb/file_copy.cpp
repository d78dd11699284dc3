#include "errordb/file_copy.h"

#include "common/process_exit.h"

namespace {

constexpr uint64_t copy_step = 1024;

// Copies `size` bytes from the start of `source` in steps of 1024 bytes.
void copy_from_start(ErrorFile& destination, InputFile& source, uint64_t size) {
  if (!source.seek(0)) fail_read("");
  if (!destination.seek(0)) fail_read("");
  uint8_t step[copy_step];
  for (uint64_t remaining = size; remaining > 0;) {
    size_t count = static_cast<size_t>(remaining < copy_step ? remaining : copy_step);
    if (source.read(step, count) != count) fail_read("");
    if (!destination.write(step, count)) fail_write("");
    remaining -= count;
  }
  // The destination buffers; a write that fails only now is still this
  // copy's failure.
  if (!destination.flush()) fail_write("");
}

uint64_t source_size(InputFile& source) {
  uint64_t size = 0;
  if (!source.seek_end(size)) fail_read("");
  return size;
}

}  // namespace

void copy_whole_file(ErrorFile& destination, InputFile& source) {
  copy_from_start(destination, source, source_size(source));
}

void copy_file_head(ErrorFile& destination, InputFile& source, uint16_t count) {
  uint64_t size = source_size(source);
  copy_from_start(destination, source, size < count ? size : count);
}
