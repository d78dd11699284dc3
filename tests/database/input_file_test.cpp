#include "database/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace {

std::string write_bytes(const TemporaryDirectory& folder, const std::string& name, size_t size) {
  const std::string path = (folder / name).string();
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 3));
  return path;
}

uint8_t byte_at(size_t i) { return static_cast<uint8_t>(i * 7 + 3); }

void shrink(const std::string& path, size_t size) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

}  // namespace

// Held whole or read through a small buffer, reads give the same bytes:
// whole, across the buffer's edge, short at the end of the file.
TEST(InputFile, ReadsHeldWholeGiveTheBytesOfBufferedOnes) {
  TemporaryDirectory folder;
  const std::string path = write_bytes(folder, "data", 10000);
  for (bool whole : {false, true}) {
    InputFile file{64};
    ASSERT_TRUE(file.open(path));
    if (whole) file.preload(1 << 20);
    EXPECT_EQ(file.is_held_whole(), whole);
    for (uint64_t at : {0u, 60u, 9990u, 10000u, 12000u}) {
      ASSERT_TRUE(file.seek(static_cast<int64_t>(at)));
      uint8_t bytes[100];
      const size_t got = file.read(bytes, sizeof bytes);
      const size_t expected = at >= 10000 ? 0 : std::min<size_t>(100, 10000 - at);
      ASSERT_EQ(got, expected) << at;
      for (size_t i = 0; i < got; ++i) ASSERT_EQ(bytes[i], byte_at(at + i));
    }
    // A file held whole has every byte in place; a long read past its end
    // does not go to the disk.
    size_t readable = 0;
    const uint8_t* view = file.view_at(5000, 10, readable);
    if (!whole) continue;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(readable, 5000u);
    EXPECT_EQ(view[0], byte_at(5000));
    EXPECT_EQ(file.position(), 5010u);
    std::vector<uint8_t> long_read(20000);
    ASSERT_TRUE(file.seek(9000));
    EXPECT_EQ(file.read(long_read.data(), long_read.size()), 1000u);
  }
}

// Too large, or no larger than the buffer: not held, and read as before.
TEST(InputFile, PreloadLeavesFilesOutsideItsBoundsAsTheyAre) {
  TemporaryDirectory folder;
  const std::string path = write_bytes(folder, "data", 3000);
  for (size_t buffer : {size_t{64}, size_t{4096}}) {
    InputFile file{buffer};
    ASSERT_TRUE(file.open(path));
    file.preload(buffer == 64 ? 2999 : 1 << 20);
    EXPECT_FALSE(file.is_held_whole()) << buffer;
    uint8_t byte = 0;
    ASSERT_TRUE(file.seek(2999));
    ASSERT_EQ(file.read(&byte, 1), 1u);
    EXPECT_EQ(byte, byte_at(2999));
  }
}

// A file that shrinks while it is read: what the buffer already holds is
// given, and a read of what the file no longer holds comes back short, at
// once for a large read and at the next refill for a small one. A file held
// whole keeps every byte it had, and its size.
TEST(InputFile, AFileThatShrinksGivesShortReads) {
  TemporaryDirectory folder;
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "held whole" : "buffered");
    const std::string path = write_bytes(folder, "shrinking", 100000);
    InputFile file{4096};
    ASSERT_TRUE(file.open(path));
    if (whole) file.preload(1 << 20);
    uint8_t bytes[100];
    ASSERT_TRUE(file.seek(50000));
    ASSERT_EQ(file.read(bytes, sizeof bytes), sizeof bytes);
    shrink(path, 1000);
    // Still in the buffer.
    ASSERT_EQ(file.read(bytes, sizeof bytes), sizeof bytes);
    EXPECT_EQ(bytes[0], byte_at(50100));
    // Past the buffer, small and large.
    std::vector<uint8_t> large(10000);
    for (size_t count : {sizeof bytes, large.size()}) {
      ASSERT_TRUE(file.seek(60000));
      const size_t got = file.read(large.data(), count);
      EXPECT_EQ(got, whole ? count : 0u) << count;
      if (whole) {
        EXPECT_EQ(large[count - 1], byte_at(60000 + count - 1));
      }
    }
    uint64_t size = 0;
    ASSERT_TRUE(file.size(size));
    EXPECT_EQ(size, whole ? 100000u : 1000u);
    // Before the new end all is as it was.
    ASSERT_TRUE(file.seek(990));
    ASSERT_EQ(file.read(bytes, 10), 10u);
    EXPECT_EQ(bytes[9], byte_at(999));
  }
}

// A second reader of a file held whole has a position of its own and the
// first reader's bytes; closing it leaves the first as it was. A second
// reader of a buffered file reads through a buffer of its own.
TEST(InputFile, SharedReadersKeepTheirOwnPositions) {
  TemporaryDirectory folder;
  const std::string path = write_bytes(folder, "data", 3000);
  for (bool whole : {false, true}) {
    InputFile first{64};
    ASSERT_TRUE(first.open(path));
    if (whole) first.preload(1 << 20);
    {
      InputFile second{64};
      second.share(first);
      EXPECT_EQ(second.is_held_whole(), whole);
      ASSERT_TRUE(first.seek(100));
      ASSERT_TRUE(second.seek(2000));
      uint8_t a = 0, b = 0;
      ASSERT_EQ(first.read(&a, 1), 1u);
      ASSERT_EQ(second.read(&b, 1), 1u);
      EXPECT_EQ(a, byte_at(100));
      EXPECT_EQ(b, byte_at(2000));
      size_t readable = 0;
      EXPECT_EQ(second.view_at(1000, 1, readable) != nullptr, whole);
    }
    uint8_t c = 0;
    ASSERT_EQ(first.read(&c, 1), 1u);
    EXPECT_EQ(c, byte_at(101));
  }
}

TEST(InputFile, AnEmptyFileReadsShort) {
  TemporaryDirectory folder;
  InputFile file;
  ASSERT_TRUE(file.open(write_bytes(folder, "empty", 0)));
  file.preload(1 << 20);
  EXPECT_FALSE(file.is_held_whole());
  uint8_t byte = 0;
  EXPECT_EQ(file.read(&byte, 1), 0u);
}
