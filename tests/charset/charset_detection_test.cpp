// The charset detection on names of each region stored in each candidate:
// the reading it picks gives back every name's true text.
#include "charset/charset_detection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/name_samples.h"

namespace {

std::string read_as(const CharsetTable& table, const std::string& stored) {
  std::string text;
  for (char c : stored) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      const Utf8Char& utf8 = utf8_of(table, byte);
      text.append(utf8.bytes, utf8.length);
    }
  }
  return text;
}

NameEvidence evidence_of(const std::vector<NameSample>& samples) {
  NameEvidence evidence;
  for (const NameSample& sample : samples) {
    add_name_evidence(evidence, reinterpret_cast<const uint8_t*>(sample.stored.data()),
                      sample.stored.size());
  }
  return evidence;
}

// The share of names that the detected charset reads as their true text.
double share_read_right(const std::vector<NameSample>& samples, const DetectedCharset& detected) {
  size_t right = 0;
  for (const NameSample& sample : samples) {
    right += read_as(detected.table, sample.stored) == sample.text;
  }
  return samples.empty() ? 0 : static_cast<double>(right) / static_cast<double>(samples.size());
}

}  // namespace

TEST(CharsetDetection, EachCandidateReadsBackItsRegionsNames) {
  for (const CodePageRegion& region : code_page_regions()) {
    const std::vector<NameSample> samples = stored_names(region.lists, region.charset);
    ASSERT_GT(samples.size(), 50u) << region.charset;
    const DetectedCharset detected = detect_charset(evidence_of(samples));
    EXPECT_TRUE(detected.converts) << region.charset;
    EXPECT_EQ(share_read_right(samples, detected), 1.0)
        << region.charset << " detected as " << detected.name;
    std::printf("%-10s %zu names: %s, %.1f%% right\n", region.charset, samples.size(),
                detected.name, 100 * share_read_right(samples, detected));
  }
}

// A small database: a few dozen names, a handful with letters of the upper
// half, as a 30-game database has. Every such slice of each region's names
// reads back right.
TEST(CharsetDetection, SmallLibrariesReadBackTheirNames) {
  constexpr size_t slice_size = 40;
  for (const CodePageRegion& region : code_page_regions()) {
    const std::vector<NameSample> samples = stored_names(region.lists, region.charset);
    size_t slices = 0, slices_right = 0;
    for (size_t start = 0; start + slice_size <= samples.size(); start += 7) {
      const std::vector<NameSample> slice(
          samples.begin() + static_cast<ptrdiff_t>(start),
          samples.begin() + static_cast<ptrdiff_t>(start + slice_size));
      const DetectedCharset detected = detect_charset(evidence_of(slice));
      ++slices;
      const bool right = share_read_right(slice, detected) == 1.0;
      slices_right += right;
      EXPECT_TRUE(right) << region.charset << " from name " << start << " detected as "
                         << detected.name;
    }
    std::printf("%-10s %zu of %zu slices right\n", region.charset, slices_right, slices);
  }
}
