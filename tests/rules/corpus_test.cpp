// The real games of the corpus: every true move is legal by the full rules,
// its SAN agrees with one built from judge_move's own rivals, and no game
// meets a mate before its last move.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "rules_test_support.h"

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

}  // namespace
