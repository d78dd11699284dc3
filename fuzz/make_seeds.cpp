// Writes the seed corpus of the fuzz targets from fixture databases, so the
// seeds can be rebuilt: make_seeds OUTPUT_FOLDER (fills OUTPUT_FOLDER/<target>/).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/tesmar_writer.h"

namespace {

namespace fs = std::filesystem;

void write_seed(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6, then the illegal 4.Ra3, then word mode.
const Bytes opening = {136, 136, 107, 98, 84, 111, 44, 250, 0x11, 0x40, 0, 0, 255};

FixtureDatabase seed_database(int games) {
  FixtureDatabase database;
  database.library.players = numbered_names("Player", 260);
  database.library.sites = {"Site"};
  database.library.events = {"Event \"quoted\""};
  for (int n = 0; n < games; ++n) {
    FixtureGame game;
    game.score = n % 2 ? Bytes{130, 130, 124, 135, 97, 108, 70, 87, 135, 255} : opening;
    game.header.move_count = static_cast<int16_t>(5 + n % 40);
    game.header.white_name = static_cast<uint16_t>(248 + n % 12);
    game.header.black_name = 1;
    game.header.site_name = 1;
    game.header.event_name = 1;
    game.header.eco = 0x4303;
    game.captures = Bytes(static_cast<size_t>(n % 3 * 9), 1);
    database.games.push_back(game);
  }
  return database;
}

// The conversion target's input: two option bytes, then each member but the
// scores as a 2-byte length and its bytes, then the scores.
Bytes conversion_input(const FixtureDatabase& database, uint8_t options, uint8_t charset) {
  const Member order[] = {Member::bfi, Member::bgh, Member::bba, Member::lib, Member::bma,
                          Member::bgm, Member::bdy, Member::dsc, Member::ndx, Member::bic,
                          Member::bid, Member::bim, Member::bis};
  Bytes input = {options, charset};
  for (Member member : order) {
    Bytes bytes = member_bytes(database, member).value_or(Bytes{});
    if (bytes.size() > 0xFFFE) bytes.resize(0xFFFE);
    append_u16le(input, static_cast<uint16_t>(bytes.size()));
    input.insert(input.end(), bytes.begin(), bytes.end());
  }
  Bytes scores = member_bytes(database, Member::bgb).value_or(Bytes{});
  input.insert(input.end(), scores.begin(), scores.end());
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds OUTPUT_FOLDER\n";
    return 2;
  }
  const fs::path out = argv[1];

  // Replay: move_count (2 bytes), max_errors (1 byte), score.
  Bytes replay_seed = {40, 0, 10};
  replay_seed.insert(replay_seed.end(), opening.begin(), opening.end());
  write_seed(out / "fuzz_replay", "opening", replay_seed);
  write_seed(out / "fuzz_replay", "prefixes", Bytes{10, 0, 3, 254, 253, 111, 253, 254, 111, 251, 130, 255});
  write_seed(out / "fuzz_replay", "word_mode", Bytes{10, 0, 10, 250, 42, 88, 0, 0, 108, 250, 255, 255});
  // The reference comparison reads the same bytes, its third one as flags.
  for (const char* name : {"opening", "prefixes", "word_mode"}) {
    fs::create_directories(out / "fuzz_replay_reference");
    fs::copy_file(out / "fuzz_replay" / name, out / "fuzz_replay_reference" / name,
                  fs::copy_options::overwrite_existing);
  }

  // Name library: four numbers (2 bytes each), then the .lib.
  for (int variant = 0; variant < 2; ++variant) {
    FixtureDatabase database = seed_database(1);
    if (variant == 1) database.library.shuffle_seed = 7;  // another block order
    Bytes seed = {250, 0, 1, 0, 1, 0, 7, 1};
    Bytes lib = *member_bytes(database, Member::lib);
    seed.insert(seed.end(), lib.begin(), lib.end());
    write_seed(out / "fuzz_name_library", "library" + std::to_string(variant), seed);
  }

  // Whole conversion, with several option bytes; names in CP850 for the
  // seeds that convert them.
  const uint8_t options[][2] = {{0x00, 0}, {0x01, 0}, {0x03, 0}, {0x07, 0}, {0x1B, 0},
                                {0x33, 0}, {0x01, 1}, {0x03, 2}, {0x00, 5}, {0x03, 8}, {0x01, 4}};
  FixtureDatabase accented = seed_database(3);
  accented.library.players[0] = "M\x81ller, J\x94rg";
  accented.library.players[248] = std::string("Gr\x81nfeld \xB0\xFF\0x", 14);
  accented.library.sites = {"K\x94ln \"\x9D\""};
  for (const auto& [option, charset] : options) {
    const std::string name = "db_options_" + std::to_string(option) +
                             (charset == 0 ? "" : "_charset_" + std::to_string(charset));
    const Bytes seed = conversion_input(charset == 0 ? seed_database(3) : accented, option, charset);
    // The same seeds for the comparison of -j 1 with -j 3.
    write_seed(out / "fuzz_conversion", name, seed);
    write_seed(out / "fuzz_conversion_jobs", name, seed);
  }
  // And databases of several blocks of games for it, with and without -i -e.
  for (const uint8_t option : {0x00, 0x03, 0x13}) {
    write_seed(out / "fuzz_conversion_jobs", "many_games_options_" + std::to_string(option),
               conversion_input(seed_database(600), option, 0));
  }
  return 0;
}
