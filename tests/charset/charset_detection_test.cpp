// The charset detection on names of each region stored in each candidate:
// the reading it picks gives back every name's true text.
#include "charset/charset_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/name_samples.h"
#include "table_text.h"

namespace {

NameEvidence evidence_of(const std::vector<NameSample>& samples) {
  NameEvidence evidence;
  for (const NameSample& sample : samples) {
    add_name_evidence(evidence, reinterpret_cast<const uint8_t*>(sample.stored.data()),
                      sample.stored.size());
  }
  return evidence;
}

const CandidateReadings& readings() {
  static const CandidateReadings all = candidate_readings();
  return all;
}

size_t reading_named(const char* charset) {
  for (size_t reading = 0; reading < readings().size(); ++reading) {
    if (std::strcmp(readings()[reading].candidate->name, charset) == 0) return reading;
  }
  throw std::runtime_error(std::string("no candidate ") + charset);
}

// The share of names read as their true text: each in the detected charset,
// or with `name_by_name` in the one chosen for it alone.
double share_read_right(const std::vector<NameSample>& samples, const DetectedCharset& detected,
                        bool name_by_name = false) {
  size_t right = 0;
  for (const NameSample& sample : samples) {
    const CharsetTable* table = table_of(detected);
    if (name_by_name) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(sample.stored.data());
      table = readings()[best_reading_of_name(readings(), detected.candidate, bytes,
                                              sample.stored.size())]
                  .candidate->table;
    }
    right += (table == nullptr ? sample.stored : to_utf8(*table, sample.stored)) == sample.text;
  }
  return samples.empty() ? 0 : static_cast<double>(right) / static_cast<double>(samples.size());
}

// 70% of `first`'s names stored in its charset and the other 30% of
// `second`'s in its own, as in a database merged from two sources.
std::vector<NameSample> merged_names(const CodePageRegion& first, const CodePageRegion& second) {
  std::vector<NameSample> merged;
  const std::vector<NameSample> first_names = stored_names(first.lists, first.charset);
  const std::vector<NameSample> second_names = stored_names(second.lists, second.charset);
  for (size_t i = 0; i < first_names.size(); ++i) {
    if (i % 10 < 7) merged.push_back(first_names[i]);
  }
  for (size_t i = 0; i < second_names.size(); ++i) {
    if (i % 10 >= 7) merged.push_back(second_names[i]);
  }
  return merged;
}

}  // namespace

TEST(CharsetDetection, EachCandidateReadsBackItsRegionsNames) {
  for (const CodePageRegion& region : code_page_regions()) {
    const std::vector<NameSample> samples = stored_names(region.lists, region.charset);
    ASSERT_GT(samples.size(), 50u) << region.charset;
    const DetectedCharset detected = detect_charset(evidence_of(samples), readings());
    EXPECT_TRUE(detected.converts) << region.charset;
    EXPECT_EQ(share_read_right(samples, detected), 1.0)
        << region.charset << " detected as " << name_of(detected);
    // No name of a database of one charset reads better in another.
    EXPECT_EQ(share_read_right(samples, detected, true), 1.0) << region.charset;
    std::printf("%-10s %zu names: %s, %.1f%% right\n", region.charset, samples.size(),
                name_of(detected), 100 * share_read_right(samples, detected));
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
      const DetectedCharset detected = detect_charset(evidence_of(slice), readings());
      ++slices;
      const bool right = share_read_right(slice, detected) == 1.0;
      slices_right += right;
      EXPECT_TRUE(right) << region.charset << " from name " << start << " detected as "
                         << name_of(detected);
    }
    std::printf("%-10s %zu of %zu slices right\n", region.charset, slices_right, slices);
  }
}

// Databases merged from two sources: no one charset reads much more than 70
// to 80% of their names right; judged one by one, the names that read
// implausibly in it go to the other, and 95% or more come out right.
TEST(CharsetDetection, MergedLibrariesReadNameByName) {
  const CodePageRegion western_dos{"CP437", {"western", "nordic"}};
  const CodePageRegion western_windows{"CP1252", {"western", "nordic"}};
  const CodePageRegion central_dos{"CP852", {"central"}};
  const CodePageRegion central_windows{"CP1250", {"central"}};
  const CodePageRegion russian_dos{"CP866", {"cyrillic"}};
  const CodePageRegion russian_windows{"CP1251", {"cyrillic"}};
  const std::pair<CodePageRegion, CodePageRegion> merges[] = {
      {western_dos, western_windows},
      {western_windows, western_dos},
      {central_dos, central_windows},
      {russian_dos, russian_windows},
      {{"CP850", {"western"}}, russian_windows},
  };
  for (const auto& [first, second] : merges) {
    const std::vector<NameSample> merged = merged_names(first, second);
    const DetectedCharset detected = detect_charset(evidence_of(merged), readings());
    const double whole = share_read_right(merged, detected);
    const double name_by_name = share_read_right(merged, detected, true);
    EXPECT_GE(name_by_name, 0.95) << first.charset << " and " << second.charset;
    EXPECT_GT(name_by_name, whole) << first.charset << " and " << second.charset;
    std::printf("%s 70%% and %s 30%%: %s, %.1f%% right, %.1f%% name by name\n", first.charset,
                second.charset, name_of(detected), 100 * whole, 100 * name_by_name);
  }
}

// Libraries whose names the tests' lists did not foresee. A small one where
// the letters that Western and Central code pages share (ö, ü, é) are most of
// the evidence and a few others (Å, ê) decide: CP852 must not read it. And
// names whose rare letter pairs must not take them, judged alone, to another
// region's charset: a library of that one name keeps its own.
TEST(CharsetDetection, UnforeseenNamesKeepTheirCharset) {
  const std::vector<NameSample> small = stored_texts(
      {"Rücker, Björne", "Rösch, L.", "Fréchette, M.", "Dahlberg, Å.", "Ruíz, N.",
       "Bäckström, Gunnel", "Rüegg, Thomi", "Quéré, Hugues", "Küsnacht", "Närpiö",
       "Open International de Béziers", "Open International de Périgueux", "Angoulême"},
      "CP437");
  ASSERT_EQ(small.size(), 13u);
  const DetectedCharset detected = detect_charset(evidence_of(small), readings());
  EXPECT_EQ(share_read_right(small, detected), 1.0) << name_of(detected);

  const struct {
    const char* charset;
    const char* text;
  } lone_names[] = {
      {"CP850", "Skákþing Íslands"}, {"CP1252", "Skákþing Íslands"},
      {"CP1250", "Tůma, Naďa"},      {"CP1252", "Loureiro, Â."},
      {"CP437", "Dahlberg, Å."},
  };
  for (const auto& [charset, text] : lone_names) {
    const std::vector<NameSample> library = stored_texts({text}, charset);
    ASSERT_EQ(library.size(), 1u) << charset;
    const DetectedCharset own{true, reading_named(charset)};
    EXPECT_EQ(share_read_right(library, own, true), 1.0) << charset << ": " << text;
  }
}

// Every character of a candidate's upper half is one that the detection's
// tables know, or the candidate would read it as no name holds it: the two
// generators take the same candidates, from glibc's iconv and Python's codecs.
TEST(CharsetDetection, SymbolsHoldEveryCharacterOfTheCandidates) {
  for (const DetectionCandidate& candidate : detection_candidates) {
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      const Utf8Char& utf8 = utf8_of(*candidate.table, static_cast<uint8_t>(byte));
      const auto part = [&](int i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(utf8.bytes[i]));
      };
      const uint32_t point =
          utf8.length == 2 ? (part(0) & 0x1F) << 6 | (part(1) & 0x3F)
                           : (part(0) & 0x0F) << 12 | (part(1) & 0x3F) << 6 | (part(2) & 0x3F);
      if (point == 0xFFFD) continue;
      const bool known =
          std::any_of(detection_symbols, detection_symbols + detection_symbol_count,
                      [&](const DetectionSymbol& symbol) { return symbol.code_point == point; });
      EXPECT_TRUE(known) << candidate.name << " byte " << byte;
    }
  }
}
