#include "database/input_file.h"

#include <gtest/gtest.h>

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

}  // namespace

// Mapped or not, with a small buffer or none, reads give the same bytes:
// whole, across the buffer's edge, short at the end of the file.
TEST(InputFile, MappedReadsGiveTheBytesOfBufferedOnes) {
  TemporaryDirectory folder;
  const std::string path = write_bytes(folder, "data", 10000);
  for (bool mapped : {false, true}) {
    InputFile file{64};
    ASSERT_TRUE(file.open(path));
    if (mapped) {
      ASSERT_TRUE(file.map());
    }
    EXPECT_EQ(file.is_mapped(), mapped);
    for (uint64_t at : {0u, 60u, 9990u, 10000u, 12000u}) {
      ASSERT_TRUE(file.seek(static_cast<int64_t>(at)));
      uint8_t bytes[100];
      const size_t got = file.read(bytes, sizeof bytes);
      const size_t expected = at >= 10000 ? 0 : std::min<size_t>(100, 10000 - at);
      ASSERT_EQ(got, expected) << at;
      for (size_t i = 0; i < got; ++i) ASSERT_EQ(bytes[i], byte_at(at + i));
    }
    // A mapped file has every byte in place.
    size_t readable = 0;
    const uint8_t* view = file.view_at(5000, 10, readable);
    if (!mapped) continue;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(readable, 5000u);
    EXPECT_EQ(view[0], byte_at(5000));
    EXPECT_EQ(file.position(), 5010u);
  }
}

// A second reader of a mapped file has a position of its own and closing it
// leaves the first as it was.
TEST(InputFile, SharedReadersKeepTheirOwnPositions) {
  TemporaryDirectory folder;
  const std::string path = write_bytes(folder, "data", 3000);
  InputFile first{64};
  ASSERT_TRUE(first.open(path));
  ASSERT_TRUE(first.map());
  {
    InputFile second{64};
    second.share(first);
    EXPECT_TRUE(second.is_mapped());
    ASSERT_TRUE(first.seek(100));
    ASSERT_TRUE(second.seek(2000));
    uint8_t a = 0, b = 0;
    ASSERT_EQ(first.read(&a, 1), 1u);
    ASSERT_EQ(second.read(&b, 1), 1u);
    EXPECT_EQ(a, byte_at(100));
    EXPECT_EQ(b, byte_at(2000));
  }
  uint8_t c = 0;
  ASSERT_EQ(first.read(&c, 1), 1u);
  EXPECT_EQ(c, byte_at(101));
}

TEST(InputFile, AnEmptyFileIsNotMapped) {
  TemporaryDirectory folder;
  InputFile file;
  ASSERT_TRUE(file.open(write_bytes(folder, "empty", 0)));
  EXPECT_FALSE(file.map());
  uint8_t byte = 0;
  EXPECT_EQ(file.read(&byte, 1), 0u);
}

// Pages given back behind a long walk are read again right when the walk
// turns back, and a file that is not mapped has nothing to give back.
TEST(InputFile, PagesGivenBackAreReadAgain) {
  TemporaryDirectory folder;
  const size_t size = 9u << 20;
  const std::string path = write_bytes(folder, "long", size);
  for (bool mapped : {false, true}) {
    InputFile file;
    ASSERT_TRUE(file.open(path));
    if (mapped) {
      ASSERT_TRUE(file.map());
    }
    for (uint64_t at : {uint64_t{5} << 20, uint64_t{9} << 20, uint64_t{1} << 20}) {
      file.release_before(at);
    }
    for (uint64_t at : {uint64_t{0}, uint64_t{4097}, (uint64_t{8} << 20) + 5, uint64_t{size} - 7}) {
      ASSERT_TRUE(file.seek(static_cast<int64_t>(at)));
      uint8_t bytes[7];
      ASSERT_EQ(file.read(bytes, sizeof bytes), sizeof bytes) << at;
      for (size_t i = 0; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], byte_at(at + i)) << at;
    }
  }
}
