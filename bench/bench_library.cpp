/*
 * Turns five kinds of made-up names into fifteen library parts and passes them to the library
 * writer. Each row of a table pairs a name function with its count and fills three neighbouring
 * parts.
 */
#include "bench_library.h"

#include "bench_names.h"

LibraryParts make_bench_library_parts() {
  struct Group {
    std::string (*name_of)(uint32_t);
    uint32_t count;
  };
  // Directory order: Names, Sites, Events, Openings, Annotators.
  const Group groups[] = {{player_name, bench_player_count},
                          {site_name, bench_site_count},
                          {event_name, bench_event_count},
                          {opening_name, bench_opening_count},
                          {annotator_name, bench_annotator_count}};
  LibraryParts parts;
  int part = 0;
  for (const Group& group : groups) {
    build_name_group(make_names(group.name_of, group.count), parts[part], parts[part + 1],
                     parts[part + 2]);
    // Events, the third group, therefore fills parts[6] to parts[8].
    part += 3;
  }
  return parts;
}

bool write_bench_library(const std::string& path, std::string& error) {
  return write_library_file(path, make_bench_library_parts(), error);
}
