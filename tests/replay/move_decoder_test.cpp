// The move code decoder: every code range for both sides, prefixes, word mode,
// codes with no meaning, and scores that end where a byte is still needed.
#include "replay/move_decoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <span>

#include "replay_test_support.h"

namespace {

using namespace replay_test;

// Score bytes in a heap block of exactly their length, so that the sanitizer
// catches any read past the end.
class ExactScore {
 public:
  ExactScore(std::initializer_list<uint8_t> bytes)
      : size_(bytes.size()), bytes_(new uint8_t[bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
  }
  std::span<const uint8_t> span() const { return {bytes_.get(), size_}; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

::testing::AssertionResult same_move(const Move& actual, const Move& expected) {
  if (actual.piece == expected.piece && actual.from == expected.from && actual.to == expected.to) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got (" << int(actual.piece) << ", " << int(actual.from) << ", " << int(actual.to)
         << ") expected (" << int(expected.piece) << ", " << int(expected.from) << ", "
         << int(expected.to) << ")";
}

TEST(ReplayDecoder, SquareStepWrapsFileAndRankApart) {
  struct Case {
    Square square;
    uint8_t displacement;
    Square expected;
  };
  const Case cases[] = {
      {sq("g1"), 17, sq("a2")},  // knight off the h-side comes back on the a-file
      {sq("a1"), 7, sq("a8")},   // one rank down from rank 1
      {sq("h8"), 9, sq("a1")},    {sq("e4"), 0, sq("e4")},
      {sq("c3"), 56, sq("b3")},    // file bits 7: one file towards a
      {64 + 3, 64 + 1, sq("a5")},  // only bits 0-5 of either argument count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(square_step(c.square, c.displacement), c.expected)
        << int(c.square) << " + " << int(c.displacement);
  }
}

struct CodeCase {
  uint8_t side;
  uint8_t code;
  Move expected;
  uint16_t cursor_after;
};

TEST(ReplayDecoder, EachCodeRangeFromTheStartPosition) {
  const uint8_t w = colour_white, b = colour_black;
  const CodeCase cases[] = {
      {w, 1, {6, 32, 33}, 1},
      {w, 8, {6, 32, 25}, 1},
      {w, 9, {6, 32, 48}, 3},
      {w, 10, {6, 32, 16}, 3},
      {w, 11, {5, 24, 25}, 1},
      {w, 38, {5, 24, 17}, 1},
      {w, 39, {4, 0, 7}, 1},
      {w, 52, {4, 0, 8}, 1},
      {w, 53, {4, 56, 63}, 1},
      {w, 66, {4, 56, 0}, 1},
      {w, 67, {3, 16, 25}, 1},
      {w, 80, {3, 16, 9}, 1},
      {w, 81, {3, 40, 49}, 1},
      {w, 94, {3, 40, 33}, 1},
      {w, 95, {2, 8, 25}, 1},
      {w, 102, {2, 8, 63}, 1},
      {w, 103, {2, 48, 1}, 1},
      {w, 107, {2, 48, 42}, 1},
      {w, 110, {2, 48, 39}, 1},
      {w, 111, {1, 1, 2}, 1},
      {w, 112, {1, 1, 3}, 1},
      {w, 113, {1, 1, 10}, 3},
      {w, 114, {1, 1, 10}, 1},
      {w, 115, {1, 1, 58}, 3},
      {w, 116, {1, 1, 58}, 1},
      {w, 136, {1, 33, 35}, 1},
      {w, 158, {1, 57, 50}, 1},
      // Promoted-piece searches with no promoted piece: slot 15 (h2) is taken.
      {w, 159, {2, 57, 10}, 1},
      {w, 166, {2, 57, 40}, 1},
      {w, 167, {3, 57, 2}, 1},
      {w, 181, {4, 57, 56}, 1},
      {w, 195, {5, 57, 58}, 1},
      {w, 222, {5, 57, 50}, 1},
      // No meaning.
      {w, 0, {0, 0, 0}, 1},
      {w, 223, {0, 0, 0}, 1},
      {w, 249, {0, 0, 0}, 1},
      // Black: its own list and the black pawn table.
      {b, 136, {1, 38, 36}, 1},
      {b, 111, {1, 6, 5}, 1},
      {b, 113, {1, 6, 13}, 3},
      {b, 115, {1, 6, 61}, 3},
      {b, 108, {2, 55, 45}, 1},
      {b, 1, {6, 39, 32}, 1},
  };
  for (const CodeCase& c : cases) {
    Position position = start_position();
    position.side_to_move = c.side;
    DecoderState decoder;
    const ExactScore score{c.code, 0, 0, 255};
    uint16_t cursor = 0;
    Move move{99, 99, 99};
    ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move)) << int(c.code);
    EXPECT_TRUE(same_move(move, c.expected)) << "side " << int(c.side) << " code " << int(c.code);
    EXPECT_EQ(cursor, c.cursor_after) << int(c.code);
  }
}

struct BytesCase {
  std::initializer_list<uint8_t> bytes;
  Move expected;
  uint16_t cursor_after;
};

TEST(ReplayDecoder, PromotionPrefixesAndTheLastRank) {
  // White e-pawn (slot 12) on e7; code 135 is its one-step push.
  Position position = start_position();
  position.white_pieces[12].square = sq("e7");
  const BytesCase cases[] = {
      {{135}, {5, sq("e7"), sq("e8")}, 1},  // no prefix on the last rank: a queen
      {{136}, {5, sq("e7"), sq("e1")}, 1},  // the two-step wraps to rank 1, also a last rank
      {{251, 135}, {2, sq("e7"), sq("e8")}, 2},
      {{252, 135}, {3, sq("e7"), sq("e8")}, 2},
      {{253, 135}, {4, sq("e7"), sq("e8")}, 2},
      {{254, 135}, {5, sq("e7"), sq("e8")}, 2},
      {{254, 111}, {5, 1, 2}, 2},        // a prefix sets the type off the last rank too
      {{254, 253, 111}, {4, 1, 2}, 3},   // descending prefixes: consumed whole, the last counts
      {{253, 254, 111}, {0, 0, 0}, 2},   // 254 after 253 is left as the code: no meaning
      {{254, 9, 7, 7}, {6, 32, 48}, 4},  // a prefix does not touch a king code
  };
  for (const BytesCase& c : cases) {
    DecoderState decoder;
    const ExactScore score(c.bytes);
    uint16_t cursor = 0;
    Move move{};
    ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
    EXPECT_TRUE(same_move(move, c.expected)) << "first byte " << int(*c.bytes.begin());
    EXPECT_EQ(cursor, c.cursor_after);
  }
}

TEST(ReplayDecoder, LeftOverPrefixLeavesTheNextCodeForTheNextCall) {
  const Position position = start_position();
  DecoderState decoder;
  const ExactScore score{253, 254, 111, 255};
  uint16_t cursor = 0;
  Move move{};
  ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_TRUE(same_move(move, {0, 0, 0}));
  ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_TRUE(same_move(move, {1, 1, 2}));
  EXPECT_EQ(cursor, 3);
  EXPECT_FALSE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_EQ(cursor, 3);
}

TEST(ReplayDecoder, PromotedPieceSearchTakesTheFirstMatchingPawnSlot) {
  Position position = start_position();
  position.white_pieces[9] = {0x85, sq("d4")};  // a captured promoted queen still matches
  position.white_pieces[11] = {5, sq("h5")};
  position.white_pieces[10] = {0x82, sq("c3")};  // a captured knight does not
  position.white_pieces[13] = {2, sq("f3")};
  position.white_pieces[14] = {0x84, sq("b5")};  // rook and bishop searches ignore the mark too
  position.white_pieces[15] = {0x83, sq("g6")};
  const BytesCase cases[] = {
      {{195}, {5, sq("d4"), sq("d5")}, 1},
      {{159}, {2, sq("f3"), sq("h4")}, 1},
      {{187}, {4, sq("b5"), sq("b6")}, 1},  // rook_steps[6] = 1
      {{167}, {3, sq("g6"), sq("h7")}, 1},
  };
  for (const BytesCase& c : cases) {
    DecoderState decoder;
    const ExactScore score(c.bytes);
    uint16_t cursor = 0;
    Move move{};
    ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
    EXPECT_TRUE(same_move(move, c.expected)) << int(*c.bytes.begin());
  }
}

TEST(ReplayDecoder, FixedSlotsUseTheirSquareEvenWhenCaptured) {
  Position position = start_position();
  position.white_pieces[6] = {0x82, sq("c3")};
  DecoderState decoder;
  const ExactScore score{95};
  uint16_t cursor = 0;
  Move move{};
  ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_TRUE(same_move(move, {2, sq("c3"), sq("e4")}));
}

TEST(ReplayDecoder, EndCodeStopsWithoutMovingTheCursor) {
  const Position position = start_position();
  DecoderState decoder;
  const ExactScore score{255, 136};
  uint16_t cursor = 0;
  Move move{7, 7, 7};
  EXPECT_FALSE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_FALSE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_EQ(cursor, 0);
  EXPECT_TRUE(same_move(move, {7, 7, 7}));
}

TEST(ReplayDecoder, EndCodeAfterPrefixOrZeroWordIsConsumed) {
  const Position position = start_position();
  const ExactScore scores[] = {ExactScore{252, 255, 136}, ExactScore{250, 0, 0, 255, 136}};
  for (const ExactScore& score : scores) {
    DecoderState decoder;
    uint16_t cursor = 0;
    Move move{};
    EXPECT_FALSE(decode_move(score.span(), cursor, position, decoder, move));
    EXPECT_EQ(cursor, score.span().size() - 1);
    EXPECT_FALSE(decoder.word_mode);
  }
}

TEST(ReplayDecoder, WordModeWorkedExample) {
  Position position = start_position();
  DecoderState decoder;
  const ExactScore score{250, 42, 88, 0, 0, 108, 255};
  uint16_t cursor = 0;
  Move move{};
  ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_TRUE(same_move(move, {2, sq("g1"), sq("f3")}));
  EXPECT_EQ(cursor, 3);
  EXPECT_TRUE(decoder.word_mode);

  position.side_to_move = colour_black;
  ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_TRUE(same_move(move, {2, sq("g8"), sq("f6")}));
  EXPECT_EQ(cursor, 6);
  EXPECT_FALSE(decoder.word_mode);
  EXPECT_FALSE(decode_move(score.span(), cursor, position, decoder, move));
}

TEST(ReplayDecoder, WordModeBytesUnderTheCursor) {
  Position position = start_position();
  position.white_pieces[12].square = sq("e7");
  struct Case {
    std::initializer_list<uint8_t> bytes;
    bool second_ok;
    Move second;
    uint16_t cursor_after;
    bool word_mode_after;
  };
  const Case cases[] = {
      // A word whose low byte is 255 ends the score while word mode is on.
      {{250, 42, 88, 255, 88}, false, {}, 3, true},
      // A 250 where a word should start is a repeated switch, passed over.
      {{250, 42, 88, 250, 136, 80}, true, {2, sq("e2"), sq("b1")}, 6, true},
      // After a zero word the code is not tested for 250: it has no meaning.
      {{250, 42, 88, 0, 0, 250}, true, {0, 0, 0}, 6, false},
      // After a zero word prefixes still work.
      {{250, 42, 88, 0, 0, 251, 135}, true, {2, sq("e7"), sq("e8")}, 7, false},
  };
  for (const Case& c : cases) {
    DecoderState decoder;
    const ExactScore score(c.bytes);
    uint16_t cursor = 0;
    Move move{};
    ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
    EXPECT_EQ(decode_move(score.span(), cursor, position, decoder, move), c.second_ok);
    if (c.second_ok) {
      EXPECT_TRUE(same_move(move, c.second));
    }
    EXPECT_EQ(cursor, c.cursor_after);
    EXPECT_EQ(decoder.word_mode, c.word_mode_after);
  }
}

TEST(ReplayDecoder, WordFieldsIgnoreBitSix) {
  // Right after the switch the word is read without an end test: 0xFFFF is
  // piece 7, from h8, to h8.
  const Position position = start_position();
  DecoderState decoder;
  const ExactScore score{250, 0xFF, 0xFF};
  uint16_t cursor = 0;
  Move move{};
  ASSERT_TRUE(decode_move(score.span(), cursor, position, decoder, move));
  EXPECT_TRUE(same_move(move, {7, 63, 63}));
}

TEST(ReplayDecoder, ScoreEndingWhereAByteIsNeededEndsTheGame) {
  const Position position = start_position();
  struct Case {
    std::initializer_list<uint8_t> bytes;
    int moves_before_end;
  };
  const Case cases[] = {
      {{254}, 0},  // mid-prefix
      {{253, 252}, 0},
      {{250}, 0},                // right after 250
      {{250, 42}, 0},            // mid-word
      {{250, 42, 88, 0}, 1},     // half a zero word
      {{250, 42, 88, 0, 0}, 1},  // the code after a zero word is missing
      {{9}, 1},                  // passed-over bytes may run past the end
      {{136, 113, 1}, 2},
      {{136}, 1},
  };
  for (const Case& c : cases) {
    const ExactScore score(c.bytes);
    DecoderState decoder;
    uint16_t cursor = 0;
    Move move{};
    int moves = 0;
    while (moves < 10 && decode_move(score.span(), cursor, position, decoder, move)) ++moves;
    EXPECT_EQ(moves, c.moves_before_end) << "first byte " << int(*c.bytes.begin());
    // Asked again, it still answers the end.
    EXPECT_FALSE(decode_move(score.span(), cursor, position, decoder, move));
  }
}

}  // namespace
