// The real games of the corpus: every true move is legal by the full rules,
// its SAN agrees with one built from judge_move's own rivals, and no game
// meets a mate before its last move.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "replay/move_decoder.h"
#include "replay/slot_move.h"
#include "rules_test_support.h"
#include "support/encoder/score_encoder.h"

namespace {

using namespace rules_test;

// The moves of one line of the expected-results file, which writes them as
// plain quoted strings in the array after "moves".
std::vector<std::string> moves_of(const std::string& line) {
  std::vector<std::string> moves;
  size_t at = line.find("\"moves\": [");
  if (at == std::string::npos) return moves;
  const size_t end = line.find(']', at);
  for (at = line.find('"', line.find('[', at)); at < end; at = line.find('"', at)) {
    const size_t close = line.find('"', at + 1);
    moves.push_back(line.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return moves;
}

TEST(CorpusGames, EveryTrueMoveIsLegal) {
  std::ifstream corpus(PAWNSHIFT_CORPUS_DIR "/real.expected.jsonl");
  if (!corpus) GTEST_SKIP() << "no real-games corpus beside the repository";
  int games = 0;
  int mates = 0;
  std::string line;
  while (std::getline(corpus, line)) {
    ++games;
    const std::vector<std::string> moves = moves_of(line);
    PositionSetup setup;
    DecoderState decoder;
    setup_start_position(setup.position, decoder);
    setup.occupied = occupancy_of(setup.position);
    CheckState now = CheckState::none;
    for (size_t index = 0; index < moves.size(); ++index) {
      const Move move = uci_move(setup.position, moves[index]);
      const MoveFault fault =
          judge_move(setup.position, setup.side, setup.occupied, setup.rights, move);
      ASSERT_EQ(fault, MoveFault::none)
          << "game " << games << " half-move " << index << " " << moves[index] << ": "
          << fault_reason(fault);
      ASSERT_EQ(judge_move(setup.position, setup.side, setup.occupied, setup.rights, move, now),
                MoveFault::none)
          << "game " << games << " half-move " << index << ", told the check state";
      ASSERT_EQ(san_of(setup, move), reference_san(setup, move))
          << "game " << games << " half-move " << index;
      setup = play(setup, move);
      now = check_state(setup.position, setup.side, setup.occupied, move);
      if (now == CheckState::mate) {
        ASSERT_EQ(index + 1, moves.size()) << "game " << games << ": mate before the end";
        ++mates;
      }
    }
  }
  EXPECT_GT(games, 5000);
  EXPECT_GT(mates, 0) << "the engine games include mates";
}

// The -s run's plain path: a slot move other than castling that the
// replay's plain path plays with the chess tests (a king's step once judged
// safe; in check, any move once judged legal, unless a rival might make it)
// must be the true move, leave the position apply_move leaves, and write the
// standard SAN with "+" exactly where the move checks (the run turns it into
// "#" on a mate). Every real game is encoded as a score and replayed so,
// half-move by half-move.
TEST(CorpusGames, TheOnePassWritesTheStandardSanInAndOutOfCheck) {
  std::ifstream corpus(PAWNSHIFT_CORPUS_DIR "/real.expected.jsonl");
  if (!corpus) GTEST_SKIP() << "no real-games corpus beside the repository";
  int games = 0;
  int taken = 0;
  int taken_in_check = 0;
  int checks = 0;
  std::string line;
  while (std::getline(corpus, line)) {
    ++games;
    const std::vector<std::string> moves = moves_of(line);
    std::vector<uint8_t> score;
    ASSERT_TRUE(encode_uci_game(moves, score)) << "game " << games;
    PositionSetup setup;
    DecoderState decoder;
    setup_start_position(setup.position, decoder);
    setup.occupied = occupancy_of(setup.position);
    CheckState now = CheckState::none;
    uint16_t cursor = 0;
    for (size_t index = 0; index < moves.size(); ++index) {
      const Move move = uci_move(setup.position, moves[index]);
      const PositionSetup after = play(setup, move);
      const CheckState state = check_state(after.position, after.side, after.occupied);
      uint16_t next = cursor;
      SlotMove slot{};
      const bool named = decode_slot_move(score, next, setup.position, setup.side, decoder, slot);
      const bool castling = is_castle_short(slot.move) || is_castle_long(slot.move);
      if (named && !castling) {
        Position played = setup.position;
        uint64_t occupied = setup.occupied;
        char san[16];
        PieceSquares squares = piece_squares_of(played, occupied);
        const bool in_check = now != CheckState::none;
        const char* end =
            play_decoded_slot_move_by_chess_rules(played, setup.side, occupied, slot,
                                                  pawn_slot_memory_of(setup.position), san,
                                                  squares, in_check);
        if (end != nullptr) {
          ++taken;
          taken_in_check += in_check;
          checks += state != CheckState::none;
          const std::string where = "game " + std::to_string(games) + " half-move " +
                                    std::to_string(index) + " " + moves[index];
          ASSERT_EQ(uci_of(setup.position, slot.move), moves[index]) << where;
          ASSERT_EQ(std::string(static_cast<const char*>(san), end),
                    reference_san(setup, move) + (state == CheckState::none ? "" : "+"))
              << where;
          ASSERT_EQ(std::memcmp(&played, &after.position, sizeof played), 0) << where;
          ASSERT_EQ(occupied, after.occupied) << where;
          ASSERT_EQ(squares, piece_squares_of(after.position, after.occupied)) << where;
        }
      }
      Move decoded{};
      ASSERT_TRUE(decode_move(score, cursor, setup.position, setup.side, decoder, decoded));
      setup = after;
      now = state;
    }
  }
  EXPECT_GT(games, 5000);
  EXPECT_GT(taken, 300000) << "nearly every half-move takes the plain path";
  EXPECT_GT(taken_in_check, 10000) << "nearly every half-move in check too";
  EXPECT_GT(checks, 10000);
}

}  // namespace
