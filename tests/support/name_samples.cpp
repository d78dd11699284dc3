/*
 * Turns lists of UTF-8 names into pairs of a name and its bytes in one code page, dropping names
 * that cannot be converted. The lists are read from files, joined and passed through a single
 * iconv converter; a table of code pages says which lists go with each.
 */
#include "support/name_samples.h"

#include <iconv.h>

#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

// `text` in `charset`, or nothing when the charset has no byte for one of
// its characters.
std::optional<std::string> encode(iconv_t converter, const std::string& text) {
  std::string input = text;
  char output[1024];
  char* in = input.data();
  size_t in_left = input.size();
  char* out = output;
  size_t out_left = sizeof output;
  // The converter is shared by all the texts, so it is reset first; a failed conversion must not
  // affect the next.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
    return std::nullopt;
  }
  return std::string(output, static_cast<size_t>(out - output));
}

}  // namespace

std::vector<std::string> read_name_list(const std::string& list) {
  std::ifstream file(std::string(PAWNSHIFT_NAME_LISTS_DIR) + "/" + list + ".txt");
  if (!file) throw std::runtime_error("no name list " + list);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(file, line)) {
    // Blank lines and lines starting with # are not names.
    if (!line.empty() && line[0] != '#') names.push_back(line);
  }
  return names;
}

std::vector<NameSample> stored_texts(const std::vector<std::string>& texts, const char* charset) {
  iconv_t converter = iconv_open(charset, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("iconv knows no ") + charset);
  }
  std::vector<NameSample> samples;
  std::set<std::string> seen;
  for (const std::string& text : texts) {
    // Marked as seen before the conversion, so a repeated text is skipped even when its first try
    // failed.
    if (!seen.insert(text).second) continue;
    if (std::optional<std::string> stored = encode(converter, text)) {
      samples.push_back({text, *stored});
    }
  }
  iconv_close(converter);
  return samples;
}

std::vector<NameSample> stored_names(const std::vector<std::string>& lists, const char* charset) {
  std::vector<std::string> texts;
  for (const std::string& list : lists) {
    const std::vector<std::string> names = read_name_list(list);
    // Joined before the conversion, so a name found in two lists gives one sample, at its first
    // place.
    texts.insert(texts.end(), names.begin(), names.end());
  }
  return stored_texts(texts, charset);
}

const std::vector<CodePageRegion>& code_page_regions() {
  static const std::vector<CodePageRegion> regions = {
      {"CP437", {"western", "nordic"}},
      {"CP850", {"western", "nordic"}},
      {"CP865", {"nordic", "western"}},
      {"CP1252", {"western", "nordic"}},
      {"CP852", {"central"}},
      {"CP1250", {"central"}},
      {"ISO-8859-2", {"central"}},
      {"CP866", {"cyrillic"}},
      {"CP1251", {"cyrillic", "south_cyrillic"}},
      {"KOI8-R", {"cyrillic"}},
  };
  return regions;
}
