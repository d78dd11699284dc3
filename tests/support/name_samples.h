// Names of several regions (tests/data/names, one a line in UTF-8), stored
// as a database of one code page stores them, for the tests of the charset
// detection. The lists hold none of the detection's own words.
#pragma once

#include <string>
#include <vector>

struct NameSample {
  std::string text;    // the true name, UTF-8
  std::string stored;  // its bytes in the code page
};

// The names of tests/data/names/<list>.txt.
std::vector<std::string> read_name_list(const std::string& list);

// The `texts` that `charset` can hold, as it stores them (iconv), each once.
std::vector<NameSample> stored_texts(const std::vector<std::string>& texts, const char* charset);

// The names of `lists` that `charset` can hold, as it stores them, each once.
std::vector<NameSample> stored_names(const std::vector<std::string>& lists, const char* charset);

// Each candidate of the detection with the lists of the regions that used it.
struct CodePageRegion {
  const char* charset;
  std::vector<std::string> lists;
};
const std::vector<CodePageRegion>& code_page_regions();
