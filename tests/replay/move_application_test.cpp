// Playing Moves: the mover and captured slots, castling, en passant, promotion,
// both slot hand-overs, the two-square step memory, the error weights and the
// exact report lines, and writes that would fall off the board.
#include "replay/move_application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "replay/move_decoder.h"
#include "replay_test_support.h"

namespace {

using namespace replay_test;

// The piece is the bare type with no colour: 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen, 6 king.
// A promotion carries the new type, not 1. Squares count up the files, so a1 is 0, a2 is 1, b1 is
// 8 and h8 is 63.
Move mv(uint8_t piece, const char* from, const char* to) { return {piece, sq(from), sq(to)}; }

// The length decides where the text ends, because a report can hold a NUL byte in the middle, as
// the move with piece 0 below does.
std::string report_text(const MoveReport& report) {
  return std::string(report.text, report.length);
}

// Plays a move that must be sound.
void play(Position& position, const Move& move) {
  // A sound move weighs 0 and leaves an empty report. The ASSERTs leave only this helper, so after
  // a failure the calling test goes on with the position as it then stands.
  MoveReport report;
  ASSERT_EQ(apply_move(position, move, 0, ReplayRules{}, report), 0)
      << int(move.from) << "-" << int(move.to);
  ASSERT_EQ(report.length, 0) << report_text(report);
}

// The low bits of an entry's code are the piece type and 0x80 marks it captured, so 0x81 is a
// captured pawn. A captured entry still keeps a square, which the slot hand-overs depend on. The
// label tells the calls apart in a failure message.
void expect_entry(const PieceEntry& entry, uint8_t code, Square square, const char* what) {
  EXPECT_EQ(entry.code, code) << what;
  EXPECT_EQ(entry.square, square) << what;
}

TEST(ReplayApplication, KnightMoveFromTheStart) {
  Position position = start_position();
  // The low byte is the mover's slot and the next byte the captured slot, so a plain 7 is the
  // g-knight taking nothing.
  EXPECT_EQ(find_move_pieces(position, mv(2, "g1", "f3")), 7);
  play(position, mv(2, "g1", "f3"));
  EXPECT_EQ(position.board[sq("g1")], 0);
  EXPECT_EQ(position.board[sq("f3")], w_knight);
  expect_entry(position.white_pieces[7], 2, sq("f3"), "slot 7");
  EXPECT_EQ(position.side_to_move, colour_black);
}

TEST(ReplayApplication, TwoSquareStepIsSeenForOneReply) {
  // Three kinds of reply, each from a fresh position: a piece move, a one-square step and another
  // two-square step. Each must clear White's memory, or a later pawn move could still capture en
  // passant.
  for (const Move reply : {mv(2, "g8", "f6"), mv(1, "a7", "a6"), mv(1, "a7", "a5")}) {
    Position position = start_position();
    play(position, mv(1, "e2", "e4"));
    // The memory holds the slot of the pawn that stepped, here the e-pawn's 12, with index 0 for
    // White and 1 for Black. Zero can stand for none because slot 0 is the king's.
    EXPECT_EQ(position.double_step_pawn[0], 12);
    play(position, reply);
    EXPECT_EQ(position.double_step_pawn[0], 0);
  }
}

TEST(ReplayApplication, EnPassantCapture) {
  Position position = start_position();
  play(position, mv(1, "e2", "e4"));
  play(position, mv(1, "a7", "a6"));
  play(position, mv(1, "e4", "e5"));
  play(position, mv(1, "d7", "d5"));
  EXPECT_EQ(position.double_step_pawn[1], 11);
  play(position, mv(1, "e5", "d6"));
  EXPECT_EQ(position.board[sq("d5")], 0);
  EXPECT_EQ(position.board[sq("d6")], w_pawn);
  // The victim's entry stays on d5, where the pawn stood, and not on d6, where the capturing pawn
  // landed.
  expect_entry(position.black_pieces[11], 0x81, sq("d5"), "black slot 11");
  expect_entry(position.white_pieces[12], 1, sq("d6"), "white slot 12");
  EXPECT_EQ(position.double_step_pawn[1], 0);
}

TEST(ReplayApplication, CastlingOnBothSidesForBothColours) {
  const Position rooks = make_position({{"e1", w_king},
                                        {"a1", w_rook, 2},
                                        {"h1", w_rook, 3},
                                        {"e8", b_king},
                                        {"a8", b_rook, 2},
                                        {"h8", b_rook, 3}});
  // Each colour can castle only once from a position, so the other two wings are played from a
  // second copy. The Move names only the king's squares; the rook's board square and its slot must
  // follow from them.
  Position position = rooks;
  play(position, mv(6, "e1", "g1"));
  EXPECT_EQ(position.board[sq("h1")], 0);
  EXPECT_EQ(position.board[sq("f1")], w_rook);
  EXPECT_EQ(position.board[sq("g1")], w_king);
  EXPECT_EQ(position.board[sq("e1")], 0);
  expect_entry(position.white_pieces[0], 6, sq("g1"), "white king");
  EXPECT_EQ(position.white_pieces[3].square, sq("f1"));
  play(position, mv(6, "e8", "c8"));
  EXPECT_EQ(position.board[sq("a8")], 0);
  EXPECT_EQ(position.board[sq("d8")], b_rook);
  EXPECT_EQ(position.board[sq("c8")], b_king);
  EXPECT_EQ(position.black_pieces[2].square, sq("d8"));

  position = rooks;
  play(position, mv(6, "e1", "c1"));
  EXPECT_EQ(position.board[sq("a1")], 0);
  EXPECT_EQ(position.board[sq("d1")], w_rook);
  EXPECT_EQ(position.board[sq("c1")], w_king);
  EXPECT_EQ(position.white_pieces[2].square, sq("d1"));
  play(position, mv(6, "e8", "g8"));
  EXPECT_EQ(position.board[sq("h8")], 0);
  EXPECT_EQ(position.board[sq("f8")], b_rook);
  EXPECT_EQ(position.board[sq("g8")], b_king);
  EXPECT_EQ(position.black_pieces[3].square, sq("f8"));
}

TEST(ReplayApplication, PromotionKeepsTheSlot) {
  Position position = make_position(
      {{"e1", w_king}, {"h5", b_king}, {"a7", w_pawn, 8}, {"b7", w_pawn, 9}, {"a8", b_rook, 2}});
  // Copied before the first promotion, so that both start with the pawn still on b7.
  Position capture = position;
  play(position, mv(5, "b7", "b8"));
  EXPECT_EQ(position.board[sq("b8")], w_queen);
  // The pawn's slot 9 takes the new type instead of a queen slot being filled. The decoder later
  // finds promoted pieces by searching the pawn slots.
  expect_entry(position.white_pieces[9], 5, sq("b8"), "queen slot");

  play(capture, mv(2, "b7", "a8"));
  EXPECT_EQ(capture.board[sq("a8")], w_knight);
  expect_entry(capture.white_pieces[9], 2, sq("a8"), "knight slot");
  EXPECT_EQ(capture.black_pieces[2].code, 0x84);

  Position black =
      make_position({{"h1", w_king}, {"e8", b_king}, {"e2", b_pawn, 12}}, colour_black);
  play(black, mv(4, "e2", "e1"));
  EXPECT_EQ(black.board[sq("e1")], b_rook);
  expect_entry(black.black_pieces[12], 4, sq("e1"), "black rook slot");
}

TEST(ReplayApplication, ArrivingPieceHandsOverToTheCapturedSlot) {
  Position position = start_position();
  // Only the list entry is set here, so b1 has to be emptied by hand to keep the board in step
  // with it.
  position.white_pieces[6] = {0x82, sq("f3")};  // the b-knight was captured on f3
  position.board[sq("b1")] = 0;
  play(position, mv(2, "g1", "f3"));
  // The arriving knight matches a captured entry of its own type on the target square. That entry
  // becomes the live one, and the mover's old slot takes over the captured mark.
  expect_entry(position.white_pieces[6], 2, sq("f3"), "slot 6");
  expect_entry(position.white_pieces[7], 0x82, sq("f3"), "slot 7");

  // Codes for slot 6 now move this knight.
  position.side_to_move = colour_white;
  // Codes 95 to 102 take their source square from slot 6, and 103 to 110 from slot 7.
  const uint8_t bytes[] = {95};
  uint16_t cursor = 0;
  DecoderState decoder;
  Move move{};
  ASSERT_TRUE(decode_move(std::span<const uint8_t>(bytes), cursor, position, decoder, move));
  EXPECT_EQ(move.from, sq("f3"));
}

// The hand-over goes by piece type, so a queen that began as a pawn can leave its pawn slot for
// slot 1. From then on the ordinary queen codes move it, not the promoted-piece search.
TEST(ReplayApplication, PromotedQueenHandsOverToTheCapturedQueen) {
  Position position = make_position({{"e1", w_king}, {"h8", b_king}, {"d3", w_queen, 10}});
  position.white_pieces[1] = {0x85, sq("d5")};
  play(position, mv(5, "d3", "d5"));
  expect_entry(position.white_pieces[1], 5, sq("d5"), "slot 1");
  expect_entry(position.white_pieces[10], 0x85, sq("d5"), "slot 10");
}

TEST(ReplayApplication, EnPassantHandOver) {
  Position position = make_position(
      {{"e1", w_king}, {"e8", b_king}, {"e5", w_pawn, 12}, {"d7", b_pawn, 11}}, colour_black);
  position.white_pieces[10] = {0x81, sq("d5")};  // the c-pawn was captured on d5
  play(position, mv(1, "d7", "d5"));
  play(position, mv(1, "e5", "d6"));
  // Here the match is on the captured pawn's square, d5, and not on the arrival square. Slot 10
  // comes back to life on d6, while slot 12 is marked captured and left on d5.
  expect_entry(position.white_pieces[10], 1, sq("d6"), "slot 10");
  expect_entry(position.white_pieces[12], 0x81, sq("d5"), "slot 12");
  EXPECT_EQ(position.black_pieces[11].code, 0x81);
  EXPECT_EQ(position.board[sq("d5")], 0);
}

TEST(ReplayApplication, EnPassantHandOverSettlesOtherPawnSlotsOnTheTarget) {
  // Slot 9 was captured on d6 earlier, slot 11 is (wrongly) recorded live there;
  // the arrival takes slot 9 over, the en-passant rule then passes slot 10 on.
  Position position = make_position(
      {{"e1", w_king}, {"e8", b_king}, {"e5", w_pawn, 12}, {"d7", b_pawn, 11}}, colour_black);
  // These entries go into the list only. On the board d6 and d5 stay empty, so Black's two-square
  // step still passes as sound.
  position.white_pieces[9] = {0x81, sq("d6")};
  position.white_pieces[10] = {0x81, sq("d5")};
  position.white_pieces[11] = {1, sq("d6")};
  play(position, mv(1, "d7", "d5"));
  play(position, mv(1, "e5", "d6"));
  // Of slots 9 to 12 just one may end up live, since a single white pawn stands on d6.
  expect_entry(position.white_pieces[9], 1, sq("d6"), "slot 9 becomes the pawn");
  expect_entry(position.white_pieces[10], 0x81, sq("d6"), "slot 10 hands on");
  expect_entry(position.white_pieces[11], 0x81, sq("d6"), "slot 11 marked");
  expect_entry(position.white_pieces[12], 0x81, sq("d5"), "slot 12 left behind");
}

TEST(ReplayApplication, MoverSearchMayTakeACapturedEntry) {
  Position position = make_position({{"e1", w_king}, {"h8", b_king}, {"c3", w_knight, 7}});
  position.white_pieces[6] = {0x82, sq("c3")};
  // Both entries are knights on c3. The search ignores the captured mark and takes the lower slot,
  // 6 before 7.
  EXPECT_EQ(find_move_pieces(position, mv(2, "c3", "e4")) & 0xFF, 6);
  play(position, mv(2, "c3", "e4"));
  expect_entry(position.white_pieces[6], 0x82, sq("e4"), "slot 6 follows, keeps its mark");
  expect_entry(position.white_pieces[7], 2, sq("c3"), "slot 7");
}

TEST(ReplayApplication, CaptureMarksTheVictimButNeverSlotZero) {
  Position position = make_position(
      {{"a1", w_king}, {"e8", b_king}, {"f3", w_knight}, {"e5", b_pawn, 12}, {"h5", w_queen}});
  EXPECT_EQ(find_move_pieces(position, mv(2, "f3", "e5")), 6 | (12 << 8));
  play(position, mv(2, "f3", "e5"));
  EXPECT_EQ(position.black_pieces[12].code, 0x81);
  position.side_to_move = colour_white;
  // The victim is the king in slot 0, so the captured byte is 0, the same as for no capture. That
  // is why the king's entry stays unmarked below.
  EXPECT_EQ(find_move_pieces(position, mv(5, "h5", "e8")), 1);
  play(position, mv(5, "h5", "e8"));
  EXPECT_EQ(position.black_pieces[0].code, 6);
}

TEST(ReplayApplication, DiagonalPawnMoveOntoEmptySquareTakesEnPassantRegardless) {
  // No two-square step before it: the square behind the target is emptied and
  // the slot named by the empty memory, the king's, is toggled.
  Position position =
      make_position({{"a1", w_king}, {"h8", b_king}, {"e4", w_pawn}, {"d4", b_knight}});
  play(position, mv(1, "e4", "d5"));
  EXPECT_EQ(position.board[sq("d4")], 0);
  // The mark is flipped, not set: 6 with 0x80 toggled gives 0x86.
  EXPECT_EQ(position.black_pieces[0].code, 0x86);
}

TEST(ReplayApplication, EmptySourceSquare) {
  struct Case {
    Move move;
    const char* text;
    size_t length;
  };
  const Case cases[] = {
      {mv(2, "a1", "c2"), "The source square is empty -Na1-c2\n", 35},
      {mv(1, "e3", "e4"), "The source square is empty - e3-e4\n", 35},
      {mv(0, "e3", "e4"), "The source square is empty -\0e3-e4\n", 35},
      {mv(7, "e3", "e4"), "The source square is empty -Ke3-e4\n", 35},
  };
  for (const Case& c : cases) {
    const Position before = start_position();
    Position position = before;
    MoveReport report;
    // The weight equals the error limit, so one such move uses up the whole allowance even when
    // errors are ignored.
    EXPECT_EQ(apply_move(position, c.move, 4, ReplayRules{true, 10}, report), 10);
    EXPECT_EQ(report_text(report), std::string(c.text, c.length));
    EXPECT_FALSE(report.stop_run);
    // The whole struct must be untouched, including the side to move and the two-square step
    // memory.
    EXPECT_EQ(std::memcmp(&position, &before, sizeof position), 0);

    // The same report is used again and must hold one line, so apply_move starts its text afresh.
    apply_move(position, c.move, 4, ReplayRules{false, 10}, report);
    EXPECT_TRUE(report.stop_run);
    EXPECT_EQ(report_text(report), std::string(c.text, c.length));
  }
}

// The weight is the error limit but at least 1, so limits of 0 and -5 both give 1. A weight of 0
// would read as a sound move.
TEST(ReplayApplication, EmptySourceWeightIsNeverZero) {
  const int16_t limits[] = {10, 3, 1, 0, -5};
  const int32_t weights[] = {10, 3, 1, 1, 1};
  for (int i = 0; i < 5; ++i) {
    Position position = start_position();
    MoveReport report;
    EXPECT_EQ(apply_move(position, mv(2, "a1", "c2"), 0, ReplayRules{true, limits[i]}, report),
              weights[i])
        << limits[i];
  }
}

TEST(ReplayApplication, IllegalMoveIsReportedAndPlayedWhenIgnored) {
  Position position = start_position();
  MoveReport report;
  // The rook jumps its own pawn on a2. This weighs 1, far less than an empty source, and the move
  // is still played in full.
  EXPECT_EQ(apply_move(position, mv(4, "a1", "a3"), 0, ReplayRules{true, 10}, report), 1);
  EXPECT_EQ(report_text(report), "Invalid move - 1.Ra3\n");
  EXPECT_FALSE(report.stop_run);
  EXPECT_EQ(position.board[sq("a1")], 0);
  EXPECT_EQ(position.board[sq("a2")], w_pawn);
  EXPECT_EQ(position.board[sq("a3")], w_rook);
  EXPECT_EQ(position.white_pieces[2].square, sq("a3"));
  EXPECT_EQ(position.side_to_move, colour_black);

  Position strict = start_position();
  EXPECT_EQ(apply_move(strict, mv(4, "a1", "a3"), 0, ReplayRules{false, 10}, report), 1);
  EXPECT_TRUE(report.stop_run);
  EXPECT_EQ(report_text(report), "Invalid move - 1.Ra3\n");
}

TEST(ReplayApplication, InvalidMoveLineNumbersBlacksMoves) {
  Position position = start_position();
  position.side_to_move = colour_black;
  MoveReport report;
  // report_invalid_move adds to the text already there, so the length must be zeroed before the
  // first call.
  report.length = 0;
  // Half-moves count from 0, so 23 gives move 23 / 2 + 1 = 12, and an odd index gives three dots.
  // Index 2 below prints "2." although Black is to move, so the dots follow the index and not the
  // side.
  report_invalid_move(position, mv(2, "g8", "f6"), 23, report);
  EXPECT_EQ(report_text(report), "Invalid move - 12...Nf6\n");
  report_invalid_move(position, mv(2, "g8", "f6"), 2, report);  // appends
  EXPECT_EQ(report_text(report), "Invalid move - 12...Nf6\nInvalid move - 2.Nf6\n");
}

TEST(ReplayApplication, WritesOffTheBoardAreDropped) {
  // King f1 to h1: the corner f1 + 24 lies past h8; only the rook appears on g1.
  Position king_f = make_position({{"f1", w_king}, {"e8", b_king}, {"h1", w_rook, 3}});
  MoveReport report;
  // The king's two-file step is played as castling though it starts on f1. The board rook lands
  // one file from the king's source, on g1, while slot 3 gets the fixed square f1.
  apply_move(king_f, mv(6, "f1", "h1"), 0, ReplayRules{true, 10}, report);
  EXPECT_EQ(king_f.board[sq("g1")], w_rook);
  EXPECT_EQ(king_f.board[sq("h1")], w_king);
  expect_entry(king_f.white_pieces[0], 6, sq("h1"), "white king");
  EXPECT_EQ(king_f.white_pieces[3].square, sq("f1"));

  Position king_c = make_position({{"c1", w_king}, {"e8", b_king}, {"a1", w_rook, 2}});
  // The same towards the a-file: the corner four files from c1 would be 16 - 32 = -16, before the
  // board. The rook appears on b1, and slot 2 records d1.
  apply_move(king_c, mv(6, "c1", "a1"), 0, ReplayRules{true, 10}, report);
  EXPECT_EQ(king_c.board[sq("b1")], w_rook);
  EXPECT_EQ(king_c.board[sq("a1")], w_king);
  EXPECT_EQ(king_c.white_pieces[2].square, sq("d1"));

  Position white_pawn = make_position({{"e1", w_king}, {"e8", b_king}, {"b2", w_pawn}});
  // A diagonal step onto an empty square empties the square behind the target. For White that is
  // one less than a1, so -1.
  apply_move(white_pawn, mv(1, "b2", "a1"), 0, ReplayRules{true, 10}, report);
  EXPECT_EQ(white_pawn.board[sq("a1")], w_pawn);

  Position black_pawn =
      make_position({{"e1", w_king}, {"e8", b_king}, {"g7", b_pawn}}, colour_black);
  black_pawn.double_step_pawn[0] = 5;  // so the en-passant toggle leaves slot 0 alone
  // For Black the square behind is one more than the target: h8 is 63, so the write would go to
  // 64.
  apply_move(black_pawn, mv(1, "g7", "h8"), 0, ReplayRules{true, 10}, report);
  EXPECT_EQ(black_pawn.board[sq("h8")], b_pawn);
  EXPECT_EQ(black_pawn.white_pieces[0].code, 6);  // the byte just past the board
}

}  // namespace
