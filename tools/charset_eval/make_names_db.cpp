// make_names_db: writes a Tesmar database whose name library holds the names
// of a list, for measuring the charset detection on names it has never seen.
//
//   make_names_db LIST OUTPUT_BASE
//
// LIST holds one name a line, as bytes: "P\t" then a player's name, "S\t" a
// site's, "E\t" an event's. Every name is used by a game: players two to a
// game, sites and events in turn.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "support/tesmar_writer.h"

namespace {

const Bytes clean_game = {136, 136, 107, 98, 255};  // 1.e4 e5 2.Nf3 Nc6

uint16_t number_in(size_t index, size_t count) {
  return count == 0 ? 0 : static_cast<uint16_t>(index % count + 1);
}

FixtureDatabase database_of(const FixtureLibrary& library) {
  FixtureDatabase database;
  database.library = library;
  const size_t players = library.players.size();
  const size_t games =
      std::max({(players + 1) / 2, library.sites.size(), library.events.size(), size_t{1}});
  for (size_t game = 0; game < games; ++game) {
    FixtureGame fixture;
    fixture.score = clean_game;
    fixture.header.move_count = 2;
    fixture.header.result = 3;
    fixture.header.white_name = number_in(2 * game, players);
    fixture.header.black_name = number_in(2 * game + 1, players);
    fixture.header.site_name = number_in(game, library.sites.size());
    fixture.header.event_name = number_in(game, library.events.size());
    database.games.push_back(fixture);
  }
  return database;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_names_db LIST OUTPUT_BASE\n");
    return 2;
  }
  std::ifstream list(argv[1], std::ios::binary);
  if (!list) {
    std::fprintf(stderr, "make_names_db: cannot read %s\n", argv[1]);
    return 1;
  }
  FixtureLibrary library;
  std::string line;
  while (std::getline(list, line)) {
    if (line.size() < 2 || line[1] != '\t') continue;
    const std::string name = line.substr(2);
    if (line[0] == 'P') library.players.push_back(name);
    if (line[0] == 'S') library.sites.push_back(name);
    if (line[0] == 'E') library.events.push_back(name);
  }
  if (library.players.size() > 60000 || library.sites.size() > 60000 ||
      library.events.size() > 60000) {
    std::fprintf(stderr, "make_names_db: too many names for one library\n");
    return 1;
  }
  try {
    write_database(argv[2], database_of(library));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_names_db: %s\n", failure.what());
    return 1;
  }
  return 0;
}
