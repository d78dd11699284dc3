#include "support/captured_output.h"

#include <unistd.h>

#include <stdexcept>

CapturedOutput::CapturedOutput() : file_(std::tmpfile()) {
  if (file_ == nullptr) throw std::runtime_error("cannot create a temporary file");
}

CapturedOutput::~CapturedOutput() { std::fclose(file_); }

int CapturedOutput::descriptor() const { return fileno(file_); }

std::string CapturedOutput::text() const {
  // pread: the writer's file position is shared with ours and must not move.
  std::string out;
  char chunk[4096];
  off_t at = 0;
  for (;;) {
    ssize_t got = ::pread(descriptor(), chunk, sizeof chunk, at);
    if (got <= 0) break;
    out.append(chunk, static_cast<size_t>(got));
    at += got;
  }
  return out;
}
