// make_random_scores_db: writes a Tesmar database of random scores for the
// strict-reader test of -s, which must load every game of any database:
// random legal games, the same and the real games with damage, bytes at
// random, all under random headers. The seed is fixed: the same arguments
// always give the same bytes.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "corpus_scores.h"
#include "replay/line_tables.h"
#include "replay/move_application.h"
#include "rules/chess_rules.h"
#include "support/encoder/score_encoder.h"
#include "support/tesmar_writer.h"

#ifndef PAWNSHIFT_CORPUS_DIR
#define PAWNSHIFT_CORPUS_DIR "corpus"
#endif

namespace {

constexpr size_t longest_score = 4096;
constexpr uint8_t end_code = 255;
constexpr uint8_t word_mode_code = 250;
constexpr uint8_t first_pawn_code = 111;  // 111..158: eight pawns, six codes each
constexpr int longest_playout = 600;      // half-moves of a game played to its end

// Names without '"' or '\': chess.js 1.4.0 refuses a tag value holding an
// escaped quote, which the PGN standard allows, so the names stay clear of
// what would only test the reader. Some hold single-byte letters, brackets,
// braces and other PGN punctuation, which a tag value may hold.
const std::vector<std::string> player_names = {
    "Petrov, A.", "M\xFCller, J\xF6rg", "O'Neill, S.", "Nu\xF1o, Mar\xEDn", "Smith [jr]",
    "Doe {2}",    "L\xE9vy; C.",        "Test 100%",   "van der Berg",      "Kowalski, W.",
    "A",          "Ng, Li-Wei"};
const std::vector<std::string> site_names = {"Moscow", "Z\xFCrich", "Reykjav\xEDk", "Online (3)"};
const std::vector<std::string> event_names = {"Open A", "Ch. {final}", "Blitz 3+2",
                                              "Club; round-robin"};

struct Options {
  uint32_t game_count = 0;
  std::string output_base;
  uint32_t seed = 1996;
};

// Uniform in [0, count); the modulo's bias does not matter here, and unlike
// the standard distributions it gives the same numbers with every library.
uint32_t below(std::mt19937& rng, uint32_t count) { return rng() % count; }
bool percent(std::mt19937& rng, uint32_t chance) { return below(rng, 100) < chance; }
int16_t any_int16(std::mt19937& rng) { return static_cast<int16_t>(rng() & 0xFFFF); }
uint8_t any_byte(std::mt19937& rng) { return static_cast<uint8_t>(rng() & 0xFF); }

// ---------------------------------------------------------------------------
// Random legal games

struct Playout {
  Position position{};
  DecoderState decoder;
  CastlingRights rights;
  uint64_t occupied = 0;
  uint8_t side = colour_white;
  int16_t half_moves = 0;
};

void start_playout(Playout& game) {
  game = Playout{};
  setup_start_position(game.position, game.decoder);
  game.occupied = occupancy_of(game.position);
}

// Every legal move of the side to move: every from-square of its own pieces,
// every to-square and piece type after the move, as the full rules judge
// them. Only a pawn changes its type; for the other pieces the rest are
// refused at once and are not tried, which halves the time.
void legal_moves(const Playout& game, std::vector<Move>& moves) {
  moves.clear();
  // Told once whether the side is in check, the judge looks at each
  // candidate's own lines only.
  const CheckState now = check_state(game.position, game.side, game.occupied);
  for (uint8_t from = 0; from < 64; ++from) {
    const uint8_t piece = game.position.board[from];
    if (piece == 0 || (piece & colour_black) != game.side) continue;
    const bool pawn = (piece & type_bits) == type_pawn;
    const uint8_t first_type = pawn ? type_pawn : piece & type_bits;
    const uint8_t last_type = pawn ? type_king : piece & type_bits;
    for (uint8_t to = 0; to < 64; ++to) {
      for (uint8_t type = first_type; type <= last_type; ++type) {
        const Move move{type, from, to};
        if (judge_move(game.position, game.side, game.occupied, game.rights, move, now) ==
            MoveFault::none) {
          moves.push_back(move);
        }
      }
    }
  }
}

void play(Playout& game, const Move& move) {
  MoveReport report{};
  if (apply_move(game.position, game.side, game.occupied, move, game.half_moves, ReplayRules{},
                 report) != 0) {
    std::fprintf(stderr, "make_random_scores_db: the replay refuses a legal move\n");
    std::exit(1);
  }
  update_castling_rights(game.rights, move);
  game.side = other_side(game.side);
  ++game.half_moves;
}

bool gives_mate(const Playout& game, const Move& move) {
  Playout after = game;
  play(after, move);
  return check_state(after.position, after.side, after.occupied) == CheckState::mate;
}

std::string uci_of(const Move& move, uint8_t moved_type) {
  std::string text;
  for (Square square : {move.from, move.to}) {
    text += static_cast<char>('a' + file_of(square));
    text += static_cast<char>('1' + rank_of(square));
  }
  if (moved_type == type_pawn && move.piece != type_pawn) text += " pnbrqk"[move.piece];
  return text;
}

// Up to `length` half-moves picked uniformly among the legal ones, fewer
// when the game is over; `to_the_end` also plays a mate whenever one is
// there, so that such games end in mate or stalemate more often than by
// the cap.
std::vector<std::string> random_legal_game(std::mt19937& rng, int length, bool to_the_end) {
  Playout game;
  start_playout(game);
  std::vector<std::string> uci;
  std::vector<Move> moves;
  while (static_cast<int>(uci.size()) < length) {
    legal_moves(game, moves);
    if (moves.empty()) break;
    Move chosen = moves[below(rng, static_cast<uint32_t>(moves.size()))];
    if (to_the_end) {
      for (const Move& move : moves) {
        if (gives_mate(game, move)) {
          chosen = move;
          break;
        }
      }
    }
    uci.push_back(uci_of(chosen, game.position.board[chosen.from] & type_bits));
    play(game, chosen);
  }
  return uci;
}

// The game's score and its header's move count: most often the score's own
// full moves, sometimes fewer (the game is cut there) or more (the end code
// ends it), now and then anything at all.
FixtureGame legal_game(std::mt19937& rng) {
  const bool to_the_end = percent(rng, 10);
  const int length = to_the_end ? longest_playout : static_cast<int>(below(rng, 151));
  const std::vector<std::string> uci = random_legal_game(rng, length, to_the_end);
  FixtureGame game;
  if (!encode_uci_game(uci, game.score)) {
    std::fprintf(stderr, "make_random_scores_db: a legal game does not encode\n");
    std::exit(1);
  }
  const int full_moves = static_cast<int>(uci.size() + 1) / 2;
  const uint32_t kind = below(rng, 100);
  if (kind < 70) {
    game.header.move_count = static_cast<int16_t>(full_moves);
  } else if (kind < 85) {
    game.header.move_count =
        static_cast<int16_t>(below(rng, static_cast<uint32_t>(full_moves) + 1));
  } else if (kind < 95) {
    game.header.move_count =
        static_cast<int16_t>(full_moves + 1 + static_cast<int>(below(rng, 40)));
  } else {
    game.header.move_count = any_int16(rng);
  }
  return game;
}

// ---------------------------------------------------------------------------
// Damage and random bytes

// A byte as a damaged or random score holds it: now and then a code with a
// meaning of its own (word mode, a promotion prefix, the end code), else any.
uint8_t score_byte(std::mt19937& rng) {
  if (percent(rng, 12)) return static_cast<uint8_t>(word_mode_code + below(rng, 6));
  return any_byte(rng);
}

// One to three changes: bytes changed, inserted or removed, or the score cut
// short (its end code lost with the rest). Keeps 1..4096 bytes.
void damage(std::mt19937& rng, Bytes& score) {
  const uint32_t changes = 1 + below(rng, 3);
  for (uint32_t change = 0; change < changes; ++change) {
    const size_t at = below(rng, static_cast<uint32_t>(score.size()));
    switch (below(rng, 4)) {
      case 0:
        score[at] = score_byte(rng);
        break;
      case 1:
        score.insert(score.begin() + static_cast<std::ptrdiff_t>(at), score_byte(rng));
        break;
      case 2:
        if (score.size() > 1) score.erase(score.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      default:
        score.resize(at + 1);
        break;
    }
  }
  if (score.size() > longest_score) score.resize(longest_score);
}

// Bytes at random, 1..16 of them or up to the longest score, with word-mode
// stretches (250, words, the zero word) and promotion prefixes before pawn
// codes among them, ended by the end code or by the score's end.
Bytes random_bytes(std::mt19937& rng) {
  const size_t length = percent(rng, 60) ? 1 + below(rng, 16) : 17 + below(rng, longest_score - 16);
  Bytes score;
  while (score.size() < length) {
    switch (below(rng, 10)) {
      case 0: {
        score.push_back(word_mode_code);
        for (uint32_t words = below(rng, 4); words > 0; --words) {
          // A piece type, a from-square and a to-square, sometimes with bit 6 set.
          const uint16_t word = static_cast<uint16_t>(rng() & 0xFFFF);
          score.push_back(static_cast<uint8_t>(word & 0xFF));
          score.push_back(static_cast<uint8_t>(word >> 8));
        }
        if (percent(rng, 80)) score.insert(score.end(), {0, 0});
        break;
      }
      case 1:
        score.push_back(static_cast<uint8_t>(251 + below(rng, 4)));
        score.push_back(static_cast<uint8_t>(first_pawn_code + below(rng, 48)));
        break;
      default:
        score.push_back(percent(rng, 97) ? static_cast<uint8_t>(below(rng, 250)) : any_byte(rng));
        break;
    }
  }
  score.resize(length);
  if (percent(rng, 50)) score.back() = end_code;
  return score;
}

// ---------------------------------------------------------------------------
// Headers and the whole database

// Name 0 is no name; 1..n are the library's.
uint16_t name_number(std::mt19937& rng, const std::vector<std::string>& names) {
  return static_cast<uint16_t>(below(rng, static_cast<uint32_t>(names.size()) + 1));
}

void random_header(std::mt19937& rng, FixtureHeader& header) {
  header.result = percent(rng, 80) ? static_cast<int16_t>(below(rng, 5)) : any_int16(rng);
  const uint32_t year = below(rng, 10);
  header.year = year < 4   ? 0
                : year < 8 ? static_cast<int16_t>(1850 + below(rng, 180))
                           : any_int16(rng);
  const uint32_t round = below(rng, 10);
  header.round = round < 5   ? 0
                 : round < 8 ? static_cast<int16_t>(1 + below(rng, 99))
                             : any_int16(rng);
  header.eco = percent(rng, 50) ? 0 : static_cast<uint16_t>(rng() & 0xFFFF);
  header.white_name = name_number(rng, player_names);
  header.black_name = name_number(rng, player_names);
  header.site_name = name_number(rng, site_names);
  header.event_name = name_number(rng, event_names);
}

struct Mix {
  uint32_t legal = 0, legal_damaged = 0, real_damaged = 0, random = 0;
};

FixtureGame real_damaged_game(std::mt19937& rng, const CorpusScores& corpus) {
  const bool complete = percent(rng, 80);
  const std::vector<CorpusGame>& games = complete ? corpus.complete_games : corpus.opening_lines;
  const CorpusGame& real = games[below(rng, static_cast<uint32_t>(games.size()))];
  FixtureGame game;
  game.score = real.score;
  game.header.move_count = real.move_count;
  damage(rng, game.score);
  return game;
}

FixtureGame random_game(std::mt19937& rng, const CorpusScores& corpus, Mix& mix) {
  FixtureGame game;
  const uint32_t kind = below(rng, 100);
  if (kind < 35) {
    game = legal_game(rng);
    ++mix.legal;
  } else if (kind < 50) {
    game = legal_game(rng);
    damage(rng, game.score);
    ++mix.legal_damaged;
  } else if (kind < 75) {
    game = real_damaged_game(rng, corpus);
    ++mix.real_damaged;
  } else {
    game.score = random_bytes(rng);
    game.header.move_count =
        percent(rng, 90) ? static_cast<int16_t>(below(rng, 2100)) : any_int16(rng);
    ++mix.random;
  }
  const int16_t move_count = game.header.move_count;
  random_header(rng, game.header);
  game.header.move_count = move_count;
  return game;
}

constexpr const char* usage_text =
    "usage: make_random_scores_db GAMES OUTPUT_BASE [SEED]\n"
    "  GAMES        number of games, 1 to 1000000\n"
    "  OUTPUT_BASE  path of the database without extension\n"
    "  SEED         of the random numbers (default 1996)\n"
    "The real games' scores come from " PAWNSHIFT_CORPUS_DIR ".\n";

bool parse_number(const char* text, unsigned long long largest, uint32_t& number) {
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > largest) return false;
  number = static_cast<uint32_t>(value);
  return true;
}

bool parse_arguments(int argc, char** argv, Options& options) {
  if (argc < 3 || argc > 4) return false;
  options.output_base = argv[2];
  return parse_number(argv[1], 1000000, options.game_count) && options.game_count > 0 &&
         (argc < 4 || parse_number(argv[3], 0xFFFFFFFFull, options.seed));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_arguments(argc, argv, options)) {
    std::fputs(usage_text, stderr);
    return 2;
  }

  std::string error;
  CorpusScores corpus;
  if (!load_corpus_scores(PAWNSHIFT_CORPUS_DIR, corpus_complete_games, corpus, error)) {
    std::fprintf(stderr, "make_random_scores_db: %s\n", error.c_str());
    return 1;
  }
  std::mt19937 rng(options.seed);
  FixtureDatabase database;
  database.database_name = "RANDOM";
  database.library.players = player_names;
  database.library.sites = site_names;
  database.library.events = event_names;
  Mix mix;
  for (uint32_t index = 0; index < options.game_count; ++index) {
    database.games.push_back(random_game(rng, corpus, mix));
  }
  try {
    write_database(options.output_base, database);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_random_scores_db: %s\n", failure.what());
    return 1;
  }
  std::printf("%s.bfi: %u games: %u legal, %u legal with damage, %u real with damage, %u random\n",
              options.output_base.c_str(), options.game_count, mix.legal, mix.legal_damaged,
              mix.real_damaged, mix.random);
  return 0;
}
