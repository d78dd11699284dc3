#include "driver/charset_choice.h"

#include <strings.h>

namespace {

struct NameGroupParts {
  LibraryPart pointers;
  LibraryPart strings;
};
// In the order of NameCharsets' groups.
constexpr NameGroupParts name_groups[] = {
    {pointers_to_names, names}, {pointers_to_sites, sites}, {pointers_to_events, events}};

// A name with bytes of the upper half, kept for judging it alone.
struct HeldName {
  uint8_t group;
  uint16_t number;
  uint32_t offset;  // in the pool
  uint8_t length;
};

// Sends `name` to the table of reading `reading`, adding the table the first
// time a name goes there.
void read_otherwise(LibraryCharsets& charsets, const CandidateReadings& readings,
                    std::vector<uint8_t>& table_of_reading, const HeldName& name, size_t reading) {
  if (table_of_reading[reading] == 0) {
    charsets.others.tables.push_back(*readings[reading].candidate->table);
    charsets.other_names.push_back(readings[reading].candidate->name);
    charsets.other_counts.push_back(0);
    table_of_reading[reading] = static_cast<uint8_t>(charsets.others.tables.size());
  }
  std::vector<uint8_t>& of = charsets.others.table_of[name.group];
  if (of.size() <= name.number) of.resize(size_t{name.number} + 1);
  of[name.number] = table_of_reading[reading];
  ++charsets.other_counts[table_of_reading[reading] - 1u];
}

}  // namespace

bool is_automatic_charset(const std::string& charset_argument) {
  return strcasecmp(charset_argument.c_str(), "auto") == 0;
}

LibraryCharsets detect_library_charset(InputFile& lib, const NameLibrary& library) {
  NameEvidence evidence;
  std::vector<HeldName> held;
  std::vector<uint8_t> pool;
  NameBuffer name;
  for (uint8_t group = 0; group < 3; ++group) {
    const NameGroupParts& parts = name_groups[group];
    const uint16_t count = name_count(library, parts.pointers);
    for (uint32_t number = 1; number <= count; ++number) {
      if (!read_name_quietly(lib, library, static_cast<uint16_t>(number), parts.pointers,
                             parts.strings, name)) {
        continue;
      }
      const uint32_t with_upper_half = evidence.names_with_upper_half;
      add_name_evidence(evidence, name.text, name.length);
      if (evidence.names_with_upper_half == with_upper_half) continue;
      held.push_back(
          {group, static_cast<uint16_t>(number), static_cast<uint32_t>(pool.size()), name.length});
      pool.insert(pool.end(), name.text, name.text + name.length);
    }
  }
  LibraryCharsets charsets;
  const CandidateReadings readings = candidate_readings();
  charsets.detected = detect_charset(evidence, readings);
  if (!charsets.detected.converts) return charsets;
  const size_t chosen = charsets.detected.candidate;
  std::vector<uint8_t> table_of_reading(readings.size(), 0);
  for (const HeldName& held_name : held) {
    const size_t reading =
        best_reading_of_name(readings, chosen, pool.data() + held_name.offset, held_name.length);
    if (reading != chosen) {
      read_otherwise(charsets, readings, table_of_reading, held_name, reading);
    }
  }
  return charsets;
}

void print_detected_charset(OutputFile& console, const LibraryCharsets& charsets) {
  console.put("Character set: ");
  console.put(name_of(charsets.detected));
  console.put(" (detected)");
  for (size_t other = 0; other < charsets.other_names.size(); ++other) {
    console.put(", ");
    console.put_unsigned(charsets.other_counts[other]);
    console.put(charsets.other_counts[other] == 1 ? " name read as " : " names read as ");
    console.put(charsets.other_names[other]);
  }
  console.put("\n");
}
