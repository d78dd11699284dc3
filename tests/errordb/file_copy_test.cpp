// The copy helpers and the buffered error file under them: whole files and
// heads of every size around the 1024-byte step, and writes that land where
// they were aimed however the buffer and seeks interleave.
#include "errordb/file_copy.h"

#include <filesystem>
#include <string>

#include "error_database_fixture.h"
#include "errordb/error_file.h"

namespace fs = std::filesystem;

TEST_F(ErrorDatabaseTest, CopiesWholeFilesAndHeadsOfAnySize) {
  struct Case {
    size_t source_size;
    int head;  // -1: the whole file
    size_t copied;
  };
  const Case cases[] = {
      {0, -1, 0},       {1, -1, 1},       {1023, -1, 1023},   {1024, -1, 1024},
      {1025, -1, 1025}, {2049, -1, 2049}, {0, 89, 0},         {30, 40, 30},
      {40, 40, 40},     {100, 40, 40},    {5000, 4096, 4096}, {70000, 65535, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source_size) + " bytes, head " + std::to_string(c.head));
    Bytes source_bytes = filler_bytes(c.source_size, static_cast<uint32_t>(c.source_size));
    write_file_bytes(dir / "source", source_bytes);
    // An earlier, longer content of the destination must not survive.
    write_file_bytes(dir / "copy", filler_bytes(80000, 99));
    InputFile source;
    ASSERT_TRUE(source.open((dir / "source").string()));
    ErrorFile copy(4096);
    ASSERT_TRUE(copy.create((dir / "copy").string(), CreateMode::write_only));
    if (c.head < 0) {
      copy_whole_file(copy, source);
    } else {
      copy_file_head(copy, source, static_cast<uint16_t>(c.head));
    }
    EXPECT_EQ(copy.position(), c.copied);
    EXPECT_EQ(read_file_bytes(dir / "copy"), slice(source_bytes, 0, c.copied));
  }
}

TEST_F(ErrorDatabaseTest, ErrorFileWritesLandWhereTheyWereAimed) {
  // A buffer of 8 bytes, so small and large writes, seeks back into written
  // bytes and past the end all cross its edges.
  std::string path = (dir / "file").string();
  Bytes expected;
  auto place = [&expected](uint64_t at, const Bytes& bytes) {
    if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
  };
  {
    ErrorFile file(8);
    ASSERT_TRUE(file.create(path, CreateMode::read_write));
    Bytes a = filler_bytes(5, 1), b = filler_bytes(20, 2), c = filler_bytes(3, 3),
          d = filler_bytes(6, 4), e = filler_bytes(2, 5);
    ASSERT_TRUE(file.write(a.data(), a.size()));
    ASSERT_TRUE(file.write(b.data(), b.size()));
    place(0, a);
    place(5, b);
    ASSERT_TRUE(file.seek(3));
    ASSERT_TRUE(file.write(c.data(), c.size()));
    place(3, c);
    EXPECT_EQ(file.position(), 6u);
    ASSERT_TRUE(file.seek(40));
    ASSERT_TRUE(file.write(d.data(), d.size()));
    place(40, d);
    ASSERT_TRUE(file.seek(2));
    ASSERT_TRUE(file.seek_end());
    EXPECT_EQ(file.position(), 46u);
    ASSERT_TRUE(file.write(e.data(), e.size()));
    place(46, e);
    // Nothing flushed by hand: destruction writes out the rest.
  }
  EXPECT_EQ(read_file_bytes(path), expected);
}
