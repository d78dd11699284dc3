// Round trips of the score encoder: the encoded score, decoded and played with
// the replay library, gives back exactly the UCI moves, with SAN that names
// the same squares. Runs on hand-made games and on every game of the
// real-games database kept in tests/data/real-games.
#include "support/encoder/score_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "replay/move_application.h"
#include "replay/move_decoder.h"
#include "replay/position.h"
#include "replay/san_writer.h"

namespace {

std::string square_text(Square square) {
  return {static_cast<char>('a' + square / 8), static_cast<char>('1' + square % 8)};
}

std::string uci_of(const Move& move, bool promotion) {
  std::string text = square_text(move.from) + square_text(move.to);
  if (promotion) text += "?pnbrqk"[move.piece & 7];
  return text;
}

// Replays a score and returns the moves as UCI and their SAN; fails the test on
// any error weight, on a SAN that does not fit its move, or on a missing end code.
void replay_score(const std::vector<uint8_t>& score, std::vector<std::string>& uci,
                  std::vector<std::string>& san) {
  Position position;
  DecoderState decoder;
  setup_start_position(position, decoder);
  uint16_t cursor = 0;
  Move move{};
  SanText text;
  for (int16_t index = 0; decode_move(score, cursor, position, decoder, move); ++index) {
    const bool is_pawn = (position.board[move.from] & type_bits) == type_pawn;
    const bool promotion = is_pawn && (move.to % 8 == 0 || move.to % 8 == 7);
    std::string written(format_san(position, move, text));
    uci.push_back(uci_of(move, promotion));
    san.push_back(written);

    if (!written.empty() && written.back() == '+') written.pop_back();
    if (is_castle_short(move)) {
      EXPECT_EQ(written, "O-O");
    } else if (is_castle_long(move)) {
      EXPECT_EQ(written, "O-O-O");
    } else {
      std::string ending = square_text(move.to);
      if (promotion) ending += "??NBRQ"[move.piece % 6];
      EXPECT_TRUE(written.ends_with(ending)) << written << " for " << uci.back();
      const char lead = is_pawn ? square_text(move.from)[0] : " PNBRQK"[move.piece & 7];
      EXPECT_EQ(written.front(), lead) << written;
    }
    MoveReport report;
    ASSERT_EQ(apply_move(position, move, index, ReplayRules{}, report), 0)
        << std::string(report.text, report.length);
  }
  EXPECT_EQ(cursor + 1u, score.size()) << "the score ends with its end code";
  EXPECT_EQ(score.back(), 255);
}

TEST(ScoreEncoder, OpeningUsesTheOneByteCodes) {
  const std::vector<std::string> moves = {"e2e4", "e7e5", "g1f3", "g8f6", "f1c4",
                                          "f8c5", "e1g1", "e8g8", "d2d4", "e5d4"};
  std::vector<uint8_t> score;
  ASSERT_TRUE(encode_uci_game(moves, score));
  // e4 and e5 are pawn 4 kind 1; Nf3 and Nf6 the g-knights; castling code 9 and two fillers.
  const std::vector<uint8_t> expected = {136, 136, 107, 108, 92,  85,  9,  0,
                                         0,   9,   0,   0,   130, 140, 255};
  EXPECT_EQ(score, expected);
  std::vector<std::string> uci, san;
  replay_score(score, uci, san);
  EXPECT_EQ(uci, moves);
  EXPECT_EQ(san, (std::vector<std::string>{"e4", "e5", "Nf3", "Nf6", "Bc4", "Bc5", "O-O", "O-O",
                                           "d4", "exd4"}));
}

TEST(ScoreEncoder, PromotionsEnPassantAndUnderPromotion) {
  // White's a-pawn takes en passant on b6, then on a7, and promotes to a knight
  // taking on b8; Black's h-pawn promotes to a queen taking on h1.
  const std::vector<std::string> moves = {"a2a4", "h7h5", "a4a5",  "b7b5", "a5b6", "h5h4",
                                          "b6a7", "h4h3", "a7b8n", "h3g2", "b8c6", "g2h1q"};
  std::vector<uint8_t> score;
  ASSERT_TRUE(encode_uci_game(moves, score));
  EXPECT_EQ(std::count(score.begin(), score.end(), 251), 1) << "one knight prefix";
  std::vector<std::string> uci, san;
  replay_score(score, uci, san);
  EXPECT_EQ(uci, moves);
  EXPECT_EQ(san[4], "axb6");
  EXPECT_EQ(san[8], "axb8N");
  EXPECT_EQ(san[11], "gxh1Q");
}

TEST(ScoreEncoder, MovesNoByteCodeCanNameGoIntoWordMode) {
  // The replay does not look at a pawn's direction, so a pawn may step back;
  // no pawn code steps backwards, so those moves need words.
  const std::vector<std::string> moves = {"e2e4", "e7e5", "e4e3", "e5e6", "g1f3", "b8c6", "e3e2"};
  std::vector<uint8_t> score;
  ASSERT_TRUE(encode_uci_game(moves, score));
  // Two words in a row, a zero word before the byte codes, and a game that ends in word mode.
  const std::vector<uint8_t> expected = {136, 136, 250, 162, 49, 37, 50, 0,
                                         0,   107, 98,  250, 33, 49, 255};
  EXPECT_EQ(score, expected);
  std::vector<std::string> uci, san;
  replay_score(score, uci, san);
  EXPECT_EQ(uci, moves);
}

TEST(ScoreEncoder, UnplayableMovesAreRefused) {
  const std::vector<std::vector<std::string>> games = {
      {"e2e5"},        // three ranks: the replay rejects it
      {"e3e4"},        // nothing on e3
      {"e7e5"},        // Black's piece on White's move
      {"e2e4", "e7"},  // not a move
      {"a2a4", "b7b5", "a4b5", "h7h6", "b5b6", "h6h5", "b6a7", "h5h4", "a7b8"},  // no promotion
      {"e2e4q"},  // a promotion letter off the last rank
  };
  for (const auto& game : games) {
    std::vector<uint8_t> score;
    EXPECT_FALSE(encode_uci_game(game, score)) << game.back();
  }
}

// The fields of one line of the corpus's expected-results file that matter here.
struct CorpusGame {
  std::vector<std::string> moves;
  std::vector<std::pair<int, std::string>> known_ambiguous;
};

// Reads the JSON strings of the array that follows `key`; the corpus writes moves
// as plain quoted strings without escapes.
std::vector<std::string> string_array(const std::string& line, const std::string& key) {
  std::vector<std::string> values;
  size_t at = line.find("\"" + key + "\": [");
  if (at == std::string::npos) return values;
  at = line.find('[', at) + 1;
  const size_t end = line.find(']', at);
  while (true) {
    const size_t open = line.find('"', at);
    if (open == std::string::npos || open > end) break;
    const size_t close = line.find('"', open + 1);
    values.push_back(line.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return values;
}

// "known_ambiguous": [[136, "Qg7"], ...]
std::vector<std::pair<int, std::string>> ambiguous_moves(const std::string& line) {
  std::vector<std::pair<int, std::string>> found;
  size_t at = line.find("\"known_ambiguous\": [");
  if (at == std::string::npos) return found;
  at = line.find('[', at) + 1;
  while ((at = line.find('[', at)) != std::string::npos) {
    const int index = std::stoi(line.substr(at + 1));
    const size_t open = line.find('"', at);
    const size_t close = line.find('"', open + 1);
    found.emplace_back(index, line.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return found;
}

TEST(ScoreEncoder, EveryRealGameRoundTrips) {
  std::ifstream corpus(PAWNSHIFT_CORPUS_DIR "/real.expected.jsonl");
  ASSERT_TRUE(corpus) << "no real-games database in " PAWNSHIFT_CORPUS_DIR;
  int games = 0;
  int games_in_word_mode = 0;
  int ambiguous_checked = 0;
  std::string line;
  std::vector<uint8_t> score;
  while (std::getline(corpus, line)) {
    ++games;
    const std::vector<std::string> moves = string_array(line, "moves");
    ASSERT_TRUE(encode_uci_game(moves, score)) << "game " << games;
    games_in_word_mode += std::find(score.begin(), score.end(), 250) != score.end();
    std::vector<std::string> uci, san;
    replay_score(score, uci, san);
    ASSERT_EQ(uci, moves) << "game " << games;
    // Where a rival stands on the board with only a captured entry, the SAN must
    // still tell the two pieces apart.
    for (const auto& [number, ambiguous] : ambiguous_moves(line)) {
      // Counted from 1 in the corpus.
      ASSERT_GE(number, 1);
      ASSERT_LE(static_cast<size_t>(number), san.size());
      std::string ours = san[number - 1];
      if (ours.back() == '+') ours.pop_back();
      EXPECT_NE(ours, ambiguous) << "game " << games;
      EXPECT_EQ(ours.front(), ambiguous.front());
      EXPECT_TRUE(ours.ends_with(ambiguous.substr(1))) << ours << " against " << ambiguous;
      ++ambiguous_checked;
    }
  }
  EXPECT_GT(games, 5000);
  EXPECT_GT(games_in_word_mode, 0) << "the corpus has pieces no byte code can name";
  EXPECT_EQ(ambiguous_checked, 5);
}

}  // namespace
