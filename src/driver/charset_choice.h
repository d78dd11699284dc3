// -c auto: the names' charset found from the name library's own names, the
// names that read better in another one, and the console line that tells it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "charset/charset_detection.h"
#include "charset/name_charsets.h"
#include "database/input_file.h"
#include "database/name_library.h"
#include "database/output_file.h"

// Whether the -c argument asks for the charset to be found.
bool is_automatic_charset(const std::string& charset_argument);

struct LibraryCharsets {
  DetectedCharset detected;              // the charset of the library as a whole
  NameCharsets others;                   // names that read plausibly only in another one
  std::vector<const char*> other_names;  // of `others.tables`
  std::vector<uint32_t> other_counts;    // names read in each
};

// Reads every name of the players, sites and events once and finds their
// charset, then the names that it reads implausibly and another candidate
// reads clearly better. A name that cannot be read is left out: its lookup
// in a game meets the failure where the run would meet it without -c auto.
LibraryCharsets detect_library_charset(InputFile& lib, const NameLibrary& library);

// "Character set: NAME (detected)", and ", N names read as OTHER" for each
// other charset that some names are read in.
void print_detected_charset(OutputFile& console, const LibraryCharsets& charsets);
