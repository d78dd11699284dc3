// Writes the bundled sample database, examples/sample.*: a few famous master
// games (their moves are facts) and two opening lines, encoded with the
// format's one-byte codes. Run: make sample.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/encoder/score_encoder.h"
#include "support/tesmar_writer.h"

namespace {

// A fixed table of games is turned into a database held in memory, then written out as one set of
// files. For each entry, main encodes the move list into a score, swaps its names for numbers
// through name_number, packs its opening code with eco_word and appends the finished game. The
// name lists in the database are shared by the whole loop and grow as it runs, so a game's header
// makes sense only together with them. Writing therefore comes last, and an entry that fails to
// encode ends the program before it.
struct SampleGame {
  const char* event;
  const char* site;  // nullptr: none
  int16_t year;      // 0: unknown
  const char* white;
  const char* black;
  int16_t result;  // 1 draw, 2 White won, 3 Black won, 4 none
  int16_t round;
  const char* eco;  // e.g. "C33"
  // One string per half-move, White's first, as from-square then to-square. Castling is given as
  // the king's own two-square step (e1g1), a promotion adds the piece letter (f2g1n), and an en
  // passant capture names the square the pawn lands on (e5f6).
  std::vector<std::string> moves;
};

// The order here fixes both the order of the games and the numbers their names receive. Names are
// held as raw bytes: \xe9 is a single byte, é in Windows-1252, and the escape ends there because
// the next letter, t, is not a hex digit.
const std::vector<SampleGame> sample_games = {
    {"London", "London", 1851, "Anderssen, Adolf", "Kieseritzky, Lionel", 2, 0, "C33",
     {
      "e2e4", "e7e5", "f2f4", "e5f4", "f1c4", "d8h4", "e1f1", "b7b5", "c4b5", "g8f6", "g1f3",
      "h4h6", "d2d3", "f6h5", "f3h4", "h6g5", "h4f5", "c7c6", "g2g4", "h5f6", "h1g1", "c6b5",
      "h2h4", "g5g6", "h4h5", "g6g5", "d1f3", "f6g8", "c1f4", "g5f6", "b1c3", "f8c5", "c3d5",
      "f6b2", "f4d6", "c5g1", "e4e5", "b2a1", "f1e2", "b8a6", "f5g7", "e8d8", "f3f6", "g8f6",
      "d6e7"
     }},
    {"Berlin", "Berlin", 1852, "Anderssen, Adolf", "Dufresne, Jean", 2, 0, "C52",
     {
      "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "b2b4", "c5b4", "c2c3", "b4a5", "d2d4",
      "e5d4", "e1g1", "d4d3", "d1b3", "d8f6", "e4e5", "f6g6", "f1e1", "g8e7", "c1a3", "b7b5",
      "b3b5", "a8b8", "b5a4", "a5b6", "b1d2", "c8b7", "d2e4", "g6f5", "c4d3", "f5h5", "e4f6",
      "g7f6", "e5f6", "h8g8", "a1d1", "h5f3", "e1e7", "c6e7", "a4d7", "e8d7", "d3f5", "d7e8",
      "f5d7", "e8f8", "a3e7"
     }},
    {"Paris", "Paris", 1858, "Morphy, Paul", "Duke Karl / Count Isouard", 2, 0, "C41",
     {
      "e2e4", "e7e5", "g1f3", "d7d6", "d2d4", "c8g4", "d4e5", "g4f3", "d1f3", "d6e5", "f1c4",
      "g8f6", "f3b3", "d8e7", "b1c3", "c7c6", "c1g5", "b7b5", "c3b5", "c6b5", "c4b5", "b8d7",
      "e1c1", "a8d8", "d1d7", "d8d7", "h1d1", "e7e6", "b5d7", "f6d7", "b3b8", "d7b8", "d1d8"
     }},
    {"Vienna", "Vienna", 1910, "R\xe9ti, Richard", "Tartakower, Savielly", 2, 0, "B15",
     {
      "e2e4", "c7c6", "d2d4", "d7d5", "b1c3", "d5e4", "c3e4", "g8f6", "d1d3", "e7e5", "d4e5",
      "d8a5", "c1d2", "a5e5", "e1c1", "f6e4", "d3d8", "e8d8", "d2g5", "d8c7", "g5d8"
     }},
    {"London", "London", 1912, "Lasker, Edward", "Thomas, George Alan", 2, 0, "A40",
     {
      "d2d4", "e7e6", "g1f3", "f7f5", "b1c3", "g8f6", "c1g5", "f8e7", "g5f6", "e7f6", "e2e4",
      "f5e4", "c3e4", "b7b6", "f3e5", "e8g8", "f1d3", "c8b7", "d1h5", "d8e7", "h5h7", "g8h7",
      "e4f6", "h7h6", "e5g4", "h6g5", "h2h4", "g5f4", "g2g3", "f4f3", "d3e2", "f3g2", "h1h2",
      "g2g1", "e1d2"
     }},
    {"Rosenwald Memorial", "New York", 1956, "Byrne, Donald", "Fischer, Robert James", 3, 8, "D92",
     {
      "g1f3", "g8f6", "c2c4", "g7g6", "b1c3", "f8g7", "d2d4", "e8g8", "c1f4", "d7d5", "d1b3",
      "d5c4", "b3c4", "c7c6", "e2e4", "b8d7", "a1d1", "d7b6", "c4c5", "c8g4", "f4g5", "b6a4",
      "c5a3", "a4c3", "b2c3", "f6e4", "g5e7", "d8b6", "f1c4", "e4c3", "e7c5", "f8e8", "e1f1",
      "g4e6", "c5b6", "e6c4", "f1g1", "c3e2", "g1f1", "e2d4", "f1g1", "d4e2", "g1f1", "e2c3",
      "f1g1", "a7b6", "a3b4", "a8a4", "b4b6", "c3d1", "h2h3", "a4a2", "g1h2", "d1f2", "h1e1",
      "e8e1", "b6d8", "g7f8", "f3e1", "c4d5", "e1f3", "f2e4", "d8b8", "b7b5", "h3h4", "h7h5",
      "f3e5", "g8g7", "h2g1", "f8c5", "g1f1", "e4g3", "f1e1", "c5b4", "e1d1", "d5b3", "d1c1",
      "g3e2", "c1b1", "e2c3", "b1c1", "a2c2"
     }},
    {"Albin Countergambit, Lasker trap", nullptr, 0, nullptr, nullptr, 3, 0, "D08",
     {
      "d2d4", "d7d5", "c2c4", "e7e5", "d4e5", "d5d4", "e2e3", "f8b4", "c1d2", "d4e3", "d2b4",
      "e3f2", "e1e2", "f2g1n", "e2e1", "d8h4", "e1d2", "b8c6", "b4c3", "c8g4"
     }},
    {"Scandinavian, en passant", nullptr, 0, nullptr, nullptr, 4, 0, "B01",
     {
      "e2e4", "d7d5", "e4e5", "f7f5", "e5f6", "g8f6"
     }},
};

// The ECO code word: letter in bits 13-15 (A = 1), number in bits 6-12.
uint16_t eco_word(const char* eco) {
  // Reads exactly three characters, so eco must be a letter and two digits, never null. "C33"
  // gives 3 << 13 = 24576 plus 33 << 6 = 2112, that is 26688 (0x6840). Two digits reach 99 at
  // most, which fits the seven bits, and the low six bits stay 0.
  return static_cast<uint16_t>(((eco[0] - 'A' + 1) << 13) | (((eco[1] - '0') * 10 + eco[2] - '0') << 6));
}

// The 1-based number of `name` in `names`, adding it when new; 0 for none.
uint16_t name_number(std::vector<std::string>& names, const char* name) {
  if (name == nullptr) return 0;
  // Compares text, not pointers, so a repeated name gets its earlier number: the second "London"
  // event is number 1 again.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<uint16_t>(i + 1);
  }
  // Names are only ever appended, because numbers already stored in headers are positions in this
  // list.
  names.push_back(name);
  return static_cast<uint16_t>(names.size());
}

}  // namespace

int main(int argc, char** argv) {
  // A path without an extension; the default is relative to the working directory.
  const std::filesystem::path base = argc > 1 ? argv[1] : "examples/sample";
  FixtureDatabase database;
  database.database_name = "SAMPLE";
  for (const SampleGame& sample : sample_games) {
    FixtureGame game;
    if (!encode_uci_game(sample.moves, game.score)) {
      std::cerr << "cannot encode " << sample.event << "\n";
      return 1;
    }
    FixtureHeader& header = game.header;
    header.event_name = name_number(database.library.events, sample.event);
    // Events and sites are numbered in separate lists, while White and Black below share one, so a
    // player keeps the same number with either colour.
    header.site_name = name_number(database.library.sites, sample.site);
    header.white_name = name_number(database.library.players, sample.white);
    header.black_name = name_number(database.library.players, sample.black);
    header.year = sample.year;
    header.round = sample.round;
    header.result = sample.result;
    header.eco = eco_word(sample.eco);
    // Half-moves rounded up to full moves: 45 give 23, where White moved last, and 6 give 3.
    header.move_count = static_cast<int16_t>((sample.moves.size() + 1) / 2);
    header.unused_14 = 0;
    header.unused_18 = 0;
    // Stores a copy, so the header has to be filled in before this point.
    database.games.push_back(game);
  }
  write_database(base, database);
  std::cout << "wrote " << database.games.size() << " games to " << base.string() << ".*\n";
  return 0;
}
