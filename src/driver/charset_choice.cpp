#include "driver/charset_choice.h"

#include <strings.h>

bool is_automatic_charset(const std::string& charset_argument) {
  return strcasecmp(charset_argument.c_str(), "auto") == 0;
}

DetectedCharset detect_library_charset(InputFile& lib, const NameLibrary& library) {
  struct Group {
    LibraryPart pointers;
    LibraryPart strings;
  };
  constexpr Group groups[] = {
      {pointers_to_names, names}, {pointers_to_sites, sites}, {pointers_to_events, events}};
  NameEvidence evidence;
  NameBuffer name;
  for (const Group& group : groups) {
    const uint16_t count = name_count(library, group.pointers);
    for (uint32_t number = 1; number <= count; ++number) {
      if (read_name_quietly(lib, library, static_cast<uint16_t>(number), group.pointers,
                            group.strings, name)) {
        add_name_evidence(evidence, name.text, name.length);
      }
    }
  }
  return detect_charset(evidence);
}

void print_detected_charset(OutputFile& console, const DetectedCharset& detected) {
  console.put("Character set: ");
  console.put(detected.name);
  console.put(" (detected)\n");
}
