#include "database/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/program_runner.h"

namespace {

std::string contents(const std::filesystem::path& path) {
  Bytes bytes = read_file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Steps as a game's writer takes them: reservations with fewer bytes used,
// single characters, texts shorter and longer than the buffer.
std::vector<std::function<void(OutputFile&)>> steps() {
  std::vector<std::function<void(OutputFile&)>> all;
  for (int i = 0; i < 40; ++i) {
    all.push_back([i](OutputFile& out) {
      char* at = out.reserve(30);
      const std::string text = "game " + std::to_string(i) + ";";
      std::memcpy(at, text.data(), text.size());
      out.commit(text.size());
    });
    all.push_back([](OutputFile& out) { out.put('\n'); });
    if (i % 7 == 0) {
      all.push_back([i](OutputFile& out) { out.put(std::string(i % 2 ? 10 : 90, 'x')); });
    }
  }
  return all;
}

}  // namespace

// Held text given to a file in its steps fills and writes out that file's
// buffer exactly as writing to it directly does: the same room after every
// range of steps replayed (one at a time, or several, which may go in one
// copy), the same bytes in the end.
TEST(OutputFile, HeldTextReplaysInTheSameSteps) {
  for (size_t steps_per_range : {1, 3, 7}) {
    TemporaryDirectory folder;
    OutputFile direct(64), replayed(64), held(16);
    ASSERT_TRUE(direct.create((folder / "direct").string()));
    ASSERT_TRUE(replayed.create((folder / "replayed").string()));
    held.hold();
    std::vector<size_t> room_after;
    std::vector<OutputFile::HeldMark> marks{held.held_mark()};
    const auto all = steps();
    for (size_t i = 0; i < all.size(); ++i) {
      all[i](direct);
      all[i](held);
      if ((i + 1) % steps_per_range == 0 || i + 1 == all.size()) {
        room_after.push_back(direct.room());
        marks.push_back(held.held_mark());
      }
    }
    ASSERT_EQ(marks.back().step, all.size());
    for (size_t i = 0; i < room_after.size(); ++i) {
      held.replay_held(replayed, marks[i], marks[i + 1]);
      ASSERT_EQ(replayed.room(), room_after[i]) << steps_per_range << " steps, range " << i;
    }
    ASSERT_TRUE(direct.close());
    ASSERT_TRUE(replayed.close());
    EXPECT_EQ(contents(folder / "replayed"), contents(folder / "direct"));
    EXPECT_GT(contents(folder / "direct").size(), 500u);

    held.clear_held();
    EXPECT_EQ(held.held_mark().step, 0u);
  }
}

// A range of held text that fits a file's empty buffer whole is written out
// from where it is held as replaying it and flushing would: the same bytes,
// and nothing written out before. One that does not fit, or a buffer not
// empty, is told apart: replaying it would write the buffer out before the
// flush.
TEST(OutputFile, HeldTextThatFitsWholeIsWrittenOutInOnePiece) {
  OutputFile held(16);
  held.hold();
  const OutputFile::HeldMark start = held.held_mark();
  size_t peak = start.offset;
  std::vector<OutputFile::HeldMark> marks;
  const auto all = steps();
  for (size_t i = 0; i < all.size(); ++i) {
    all[i](held);
    if (i % 5 == 4 || i + 1 == all.size()) {
      marks.push_back(held.held_mark());
      peak = std::max(peak, marks.back().peak);
    }
  }
  const OutputFile::HeldMark& end = marks.back();
  for (size_t buffer_size : {size_t{64}, end.offset - 1, peak - 1, peak, size_t{8192}}) {
    for (bool target_empty : {true, false}) {
      SCOPED_TRACE(std::to_string(buffer_size) + (target_empty ? " empty" : " not empty"));
      TemporaryDirectory folder;
      OutputFile replayed(buffer_size), whole(buffer_size);
      ASSERT_TRUE(replayed.create((folder / "replayed").string()));
      ASSERT_TRUE(whole.create((folder / "whole").string()));
      if (!target_empty) {
        replayed.put('!');
        whole.put('!');
      }
      OutputFile::HeldMark from = start;
      for (const OutputFile::HeldMark& mark : marks) {
        held.replay_held(replayed, from, mark);
        from = mark;
      }
      const bool written_before_flush = !contents(folder / "replayed").empty();
      ASSERT_TRUE(replayed.flush());
      const bool fits = held.held_fits_whole(whole, start, end, peak);
      EXPECT_EQ(fits, target_empty && !written_before_flush);
      EXPECT_EQ(fits, target_empty && peak <= buffer_size);
      if (!fits) continue;
      ASSERT_TRUE(held.write_held(whole, start, end));
      EXPECT_EQ(contents(folder / "whole"), contents(folder / "replayed"));
      EXPECT_EQ(whole.room(), buffer_size);
    }
  }
  // A failed write is remembered, as a flush's is.
  if (std::filesystem::exists("/dev/full")) {
    OutputFile full(8192);
    ASSERT_TRUE(full.create("/dev/full"));
    ASSERT_TRUE(held.held_fits_whole(full, start, end, peak));
    EXPECT_FALSE(held.write_held(full, start, end));
    EXPECT_FALSE(full.ok());
    EXPECT_EQ(full.error_number(), ENOSPC);
  }
}

// A file larger than the step in which its space is set aside: at every
// point its size is what was written, with nothing after it (a run stopped
// there leaves only whole writes), and once closed it takes no more space
// than its bytes, where the file system set space aside at all.
TEST(OutputFile, SpaceSetAsideNeverShowsAndIsGivenBackAtTheClose) {
  TemporaryDirectory folder;
  const std::filesystem::path path = folder / "large";
  OutputFile out(1 << 20);
  ASSERT_TRUE(out.create(path.string()));
  std::string expected;
  bool set_aside = false;
  auto allocated = [&] {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return static_cast<uint64_t>(status.st_blocks) * 512;
  };
  for (int piece = 0; expected.size() < 3 * (8u << 20) + 12345; ++piece) {
    // Short puts through the buffer, and texts longer than it.
    const std::string text(piece % 3 == 0 ? (3 << 20) + piece : 1000 + piece,
                           char('a' + piece % 26));
    out.put(text);
    expected += text;
    if (piece % 4 == 3) {
      ASSERT_TRUE(out.flush());
      ASSERT_EQ(std::filesystem::file_size(path), expected.size());
      set_aside = set_aside || allocated() > expected.size() + (4 << 20);
    }
  }
  ASSERT_TRUE(out.close());
  EXPECT_EQ(contents(path), expected);
  if (set_aside) {
    EXPECT_LT(allocated(), expected.size() + (1 << 20));
  }
}
