#include "database/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
// step, the same bytes in the end.
TEST(OutputFile, HeldTextReplaysInTheSameSteps) {
  TemporaryDirectory folder;
  OutputFile direct(64), replayed(64), held(16);
  ASSERT_TRUE(direct.create((folder / "direct").string()));
  ASSERT_TRUE(replayed.create((folder / "replayed").string()));
  held.hold();
  std::vector<size_t> room_after;
  for (const auto& step : steps()) {
    step(direct);
    room_after.push_back(direct.room());
    step(held);
  }
  ASSERT_EQ(held.held_mark(), room_after.size());
  for (size_t i = 0; i < room_after.size(); ++i) {
    held.replay_held(replayed, i, i + 1);
    ASSERT_EQ(replayed.room(), room_after[i]) << "step " << i;
  }
  ASSERT_TRUE(direct.close());
  ASSERT_TRUE(replayed.close());
  EXPECT_EQ(contents(folder / "replayed"), contents(folder / "direct"));
  EXPECT_GT(contents(folder / "direct").size(), 500u);

  held.clear_held();
  EXPECT_EQ(held.held_mark(), 0u);
}
