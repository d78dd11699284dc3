// SAN text: pawn and piece moves, promotions without "=", castling, every mask
// of the disambiguation, the rival rule that looks at the board, and each rule
// by which the check mark is given or withheld.
#include "replay/san_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "replay_test_support.h"

namespace {

using namespace replay_test;

// A row is a position, a move and the SAN expected for them, with `what` naming the row when it
// fails. Rows go through expect_cases to san_of, which calls format_san; the mask and pawn tests
// loop over tables of their own and end in the same san_of. Positions come from make_position, and
// some are then edited by hand so that board and piece lists disagree, which shows which of the
// two the writer reads.
struct SanCase {
  const char* what;
  Position position;
  Move move;
  const char* san;
};

// `piece` is the bare type without the colour bit, and it is the type after the move: a promotion
// is given as type 5 leaving a square where the board still holds a pawn.
Move mv(uint8_t piece, const char* from, const char* to) { return {piece, sq(from), sq(to)}; }

// The text lives in the local buffer, so it is copied into a string before the buffer goes out of
// scope.
std::string san_of(const Position& position, const Move& move) {
  SanText out;
  return std::string(format_san(position, move, out));
}

void expect_cases(std::initializer_list<SanCase> cases) {
  for (const SanCase& c : cases) EXPECT_EQ(san_of(c.position, c.move), c.san) << c.what;
}

// Equal data pointers prove that the view aliases the caller's buffer, so it must not outlive that
// buffer. The length leaves out the terminator: "Nf3" has length 3 and the zero sits at index 3.
TEST(ReplaySan, TextIsReturnedAsAViewIntoTheBuffer) {
  SanText out;
  const std::string_view san = format_san(start_position(), mv(2, "g1", "f3"), out);
  EXPECT_EQ(san, "Nf3");
  EXPECT_EQ(san.data(), out.text);
  EXPECT_EQ(out.length, 3);
  EXPECT_EQ(out.text[3], '\0');
}

// The writer knows a promotion by a pawn on the origin square with another type in the move, and a
// pawn capture by the change of file, since d6 is empty in the en passant row. A type that no pawn
// can become gives "?" instead of a letter.
TEST(ReplaySan, PawnMovesAndPromotions) {
  const Position start = start_position();
  const Position passed = make_position({{"h1", w_king}, {"a5", b_king}, {"e5", w_pawn}});
  const Position seventh =
      make_position({{"h1", w_king}, {"a5", b_king}, {"e7", w_pawn}, {"f8", b_rook}});
  // The pawn's own square lies between e8 and the king on e2, so the line test has to treat e7 as
  // vacated, or the new queen and rook would lose their "+".
  const Position king_on_file = make_position({{"h1", w_king}, {"e2", b_king}, {"e7", w_pawn}});
  // Here e7 is vacated too, but the knight on e3 still stands between e8 and the king on e1.
  const Position file_blocked =
      make_position({{"h1", w_king}, {"e1", b_king}, {"e3", w_knight}, {"e7", w_pawn}});
  const Position king_on_rank = make_position({{"h1", w_king}, {"h8", b_king}, {"e7", w_pawn}});
  const Position knight_check = make_position({{"h1", w_king}, {"d6", b_king}, {"e7", w_pawn}});
  const Position black_second = make_position(
      {{"h8", w_king}, {"a5", b_king}, {"d2", b_pawn}, {"c1", w_knight}}, colour_black);
  expect_cases({
      {"push", start, mv(1, "e2", "e4"), "e4"},
      {"en passant onto an empty square", passed, mv(1, "e5", "d6"), "exd6"},
      {"queen, no =", seventh, mv(5, "e7", "e8"), "e8Q"},
      {"capturing under-promotion", seventh, mv(2, "e7", "f8"), "exf8N"},
      {"new queen on the king's file", king_on_file, mv(5, "e7", "e8"), "e8Q+"},
      {"new rook on the king's file", king_on_file, mv(4, "e7", "e8"), "e8R+"},
      {"new bishop: the pawn's square blocks", king_on_file, mv(3, "e7", "e8"), "e8B"},
      {"king's file blocked", file_blocked, mv(5, "e7", "e8"), "e8Q"},
      {"new queen along the rank", king_on_rank, mv(5, "e7", "e8"), "e8Q+"},
      {"new knight checks by geometry", knight_check, mv(2, "e7", "e8"), "e8N+"},
      {"black capture on rank 1", black_second, mv(5, "d2", "c1"), "dxc1Q"},
      {"no letter for a king", seventh, mv(6, "e7", "e8"), "e8?"},
      {"no letter for a pawn", seventh, mv(1, "e7", "e8"), "e8?"},
  });
}

// Squares are numbered file * 8 + rank, so a white pawn attacks +9 and -7: from d5 (28) that is e6
// (37) and c6 (21). From h5 (60), +9 gives 69, which cut to six bits would be 5, the square a6;
// that row demands no check.
TEST(ReplaySan, PawnChecksOnlyDiagonallyInFront) {
  const uint8_t w = colour_white, b = colour_black;
  struct Case {
    uint8_t side;
    const char* king;
    const char* from;
    const char* to;
    bool check;
  };
  const Case cases[] = {
      {w, "e6", "d4", "d5", true},  {w, "c6", "d4", "d5", true},  {w, "e4", "d4", "d5", false},
      {w, "c4", "d4", "d5", false}, {w, "d6", "d4", "d5", false}, {b, "c3", "d5", "d4", true},
      {b, "e3", "d5", "d4", true},  {b, "e5", "d5", "d4", false}, {w, "g6", "h4", "h5", true},
      {w, "a6", "h4", "h5", false},  // h5 + 9 leaves the board, it does not wrap
  };
  for (const Case& c : cases) {
    // The board needs coloured bytes, while the move below takes the plain type 1 for either side.
    const uint8_t pawn = c.side == w ? w_pawn : b_pawn;
    const uint8_t other_king = c.side == w ? b_king : w_king;
    const uint8_t own_king = c.side == w ? w_king : b_king;
    const Position position = make_position(
        {{c.king, other_king}, {c.side == w ? "a1" : "h8", own_king}, {c.from, pawn}}, c.side);
    EXPECT_EQ(san_of(position, mv(1, c.from, c.to)), std::string(c.to) + (c.check ? "+" : ""))
        << c.king;
  }
}

// The mask has bit 1 for a rival on the same rank, 2 for one on the same file and 4 for one
// elsewhere. The file letter settles masks 1, 4 and 5, the rank digit 2 and 6, and both are needed
// for 3 and 7.
struct MaskCase {
  const char* what;
  Position position;
  Move move;
  uint8_t mask;
  const char* san;
};

TEST(ReplaySan, EveryDisambiguationMask) {
  const MaskCase cases[] = {
      {"alone", make_position({{"h1", w_king}, {"h7", b_king}, {"b1", w_knight}}),
       mv(2, "b1", "d2"), 0, "Nd2"},
      {"rival on the rank",
       make_position({{"h1", w_king}, {"h7", b_king}, {"b1", w_knight}, {"f1", w_knight}}),
       mv(2, "b1", "d2"), 1, "Nbd2"},
      {"rival on the file",
       make_position({{"h1", w_king}, {"h7", b_king}, {"a1", w_rook}, {"a5", w_rook}}),
       mv(4, "a1", "a3"), 2, "R1a3"},
      {"rivals on rank and file",
       make_position(
           {{"h1", w_king}, {"h7", b_king}, {"a1", w_queen}, {"c1", w_queen}, {"a3", w_queen}}),
       mv(5, "a1", "b2"), 3, "Qa1b2"},
      {"rival elsewhere",
       make_position({{"h1", w_king}, {"h7", b_king}, {"b1", w_knight}, {"f3", w_knight}}),
       mv(2, "b1", "d2"), 4, "Nbd2"},
      {"rank and elsewhere",
       make_position(
           {{"h1", w_king}, {"h7", b_king}, {"b1", w_knight}, {"f1", w_knight}, {"f3", w_knight}}),
       mv(2, "b1", "d2"), 5, "Nbd2"},
      {"file and elsewhere",
       make_position(
           {{"h1", w_king}, {"h7", b_king}, {"b1", w_knight}, {"b3", w_knight}, {"f3", w_knight}}),
       mv(2, "b1", "d2"), 6, "N1d2"},
      {"all three",
       make_position({{"h1", w_king},
                      {"h7", b_king},
                      {"a1", w_queen},
                      {"c1", w_queen},
                      {"a3", w_queen},
                      {"c3", w_queen}}),
       mv(5, "a1", "b2"), 7, "Qa1b2"},
      {"black rivals",
       make_position({{"h1", w_king}, {"h7", b_king}, {"b8", b_knight}, {"f8", b_knight}},
                     colour_black),
       mv(2, "b8", "d7"), 1, "Nbd7"},
  };
  for (const MaskCase& c : cases) {
    // Mask and text are checked apart, so a failure tells a wrong search for rivals from a wrong
    // choice of letters.
    EXPECT_EQ(disambiguation_mask(c.position, c.move), c.mask) << c.what;
    EXPECT_EQ(san_of(c.position, c.move), c.san) << c.what;
  }
}

TEST(ReplaySan, RivalsMustBeLegalAndStandOnTheBoard) {
  // Knight b1 to d2; the other knight's entry is slot 6 on f3.
  Position pinned = make_position(
      {{"f1", w_king}, {"h7", b_king}, {"b1", w_knight, 7}, {"f3", w_knight, 6}, {"f8", b_rook}});
  // The b1 knight is put in slot 7 explicitly, because the builder would otherwise give it slot 6,
  // which the next line fills by hand.
  Position captured_gone = make_position({{"h1", w_king}, {"h7", b_king}, {"b1", w_knight, 7}});
  // Type 2 with the top bit set is a knight marked captured. The entry keeps its square, but the
  // board there stays empty.
  captured_gone.white_pieces[6] = {0x82, sq("f3")};
  // A hand-over can leave a piece on the board whose only entry is marked captured.
  Position captured_on_board = captured_gone;
  // The board byte outweighs the captured mark: an own knight standing on f3 makes the entry a
  // rival again, hence "Nbd2".
  captured_on_board.board[sq("f3")] = w_knight;
  Position enemy_on_square = captured_gone;
  // Same type but the other colour, so the comparison must cover the whole byte and not only the
  // type bits.
  enemy_on_square.board[sq("f3")] = b_knight;
  Position other_type_on_square = captured_gone;
  other_type_on_square.board[sq("f3")] = w_bishop;
  expect_cases({
      {"pinned rival", pinned, mv(2, "b1", "d2"), "Nd2"},
      {"captured entry, square empty", captured_gone, mv(2, "b1", "d2"), "Nd2"},
      {"captured entry, own knight on its square", captured_on_board, mv(2, "b1", "d2"), "Nbd2"},
      {"captured entry, enemy knight on its square", enemy_on_square, mv(2, "b1", "d2"), "Nd2"},
      {"captured entry, other piece on its square", other_type_on_square, mv(2, "b1", "d2"), "Nd2"},
  });
  // A promoted piece is a rival under its new type.
  Position promoted = make_position({{"h1", w_king}, {"h7", b_king}, {"a1", w_rook, 2}});
  // Slot 9 is a pawn slot, so a search limited to the rooks' home slots 2 and 3 would miss this
  // rook and write "Ra3".
  promoted.white_pieces[9] = {4, sq("a5")};
  // The board must agree with the entry, since a rival counts only if it stands on its square.
  promoted.board[sq("a5")] = w_rook;
  EXPECT_EQ(san_of(promoted, mv(4, "a1", "a3")), "R1a3");
}

TEST(ReplaySan, PieceMovesCaptureMarkAndCastling) {
  const Position bishop_black =
      make_position({{"h1", w_king}, {"a8", b_king}, {"c4", w_bishop}, {"f7", b_pawn}});
  Position bishop_own = bishop_black;
  // Only the board byte changes here and in the next copy; the black list still has its pawn on
  // f7. The "x" thus follows the board, for a target of either colour.
  bishop_own.board[sq("f7")] = w_pawn;
  Position bishop_empty = bishop_black;
  bishop_empty.board[sq("f7")] = 0;
  // After castling the rook would face the king on f8, yet this writer gives no "+". The rules
  // tests expect "O-O+" for the same pattern from their own suffix.
  const Position rook_f_file = make_position({{"e1", w_king}, {"h1", w_rook}, {"f8", b_king}});
  // The knight on b8 stands in the rook's way, but the king's step from e8 to c8 alone selects the
  // text; legality is not examined.
  const Position black_castle = make_position(
      {{"e8", b_king}, {"a8", b_rook}, {"b8", w_knight}, {"h1", w_king}}, colour_black);
  expect_cases({
      {"capture of a black piece", bishop_black, mv(3, "c4", "f7"), "Bxf7"},
      {"capture of an own piece", bishop_own, mv(3, "c4", "f7"), "Bxf7"},
      {"onto an empty square", bishop_empty, mv(3, "c4", "f7"), "Bf7"},
      {"short castling: no check from the rook", rook_f_file, mv(6, "e1", "g1"), "O-O"},
      {"long castling, whatever stands near", black_castle, mv(6, "e8", "c8"), "O-O-O"},
      {"a piece type without a letter", start_position(), mv(0, "b1", "d2"), "?xd2"},
  });
}

// Each position isolates one source of check. The moves need not be legal: g1 to f6 is no knight's
// move, but the mark depends on f6 reaching e8.
TEST(ReplaySan, CheckMarkByEachRule) {
  const Position discovered =
      make_position({{"h1", w_king}, {"d8", b_king}, {"d4", w_bishop}, {"d1", w_rook}});
  Position not_discovered = discovered;
  // The white list still names a rook on d1, so the missing "+" shows that discovery reads the
  // board byte and its colour.
  not_discovered.board[sq("d1")] = b_rook;
  const Position king_discovers = make_position({{"d2", w_king}, {"d8", b_king}, {"d1", w_rook}});
  const Position knight = make_position(
      {{"a1", w_king}, {"e8", b_king}, {"g1", w_knight}, {"e7", b_pawn}, {"f7", b_pawn}});
  const Position rook = make_position({{"a1", w_king}, {"e8", b_king}, {"a2", w_rook}});
  Position rook_blocked = rook;
  rook_blocked.board[sq("e5")] = b_pawn;
  // The rook on e2 already attacks e8 with White to move, which no legal game allows, so letting
  // the origin square block costs no real check mark.
  const Position rook_away = make_position({{"a1", w_king}, {"e8", b_king}, {"e2", w_rook}});
  const Position rook_diagonal = make_position({{"h1", w_king}, {"d7", b_king}, {"a1", w_rook}});
  const Position bishop = make_position({{"a1", w_king}, {"e7", b_king}, {"c1", w_bishop}});
  const Position queen = make_position({{"a1", w_king}, {"e8", b_king}, {"d1", w_queen}});
  expect_cases({
      {"discovered by a bishop leaving the file", discovered, mv(3, "d4", "e5"), "Be5+"},
      {"no discovery by an enemy rook", not_discovered, mv(3, "d4", "e5"), "Be5"},
      {"discovered by a king move", king_discovers, mv(6, "d2", "e3"), "Ke3+"},
      {"knight by geometry, pieces between", knight, mv(2, "g1", "f6"), "Nf6+"},
      {"knight not in reach", knight, mv(2, "g1", "f3"), "Nf3"},
      {"rook on the king's file", rook, mv(4, "a2", "e2"), "Re2+"},
      {"rook's line blocked", rook_blocked, mv(4, "a2", "e2"), "Re2"},
      {"rook moving straight away: its own square blocks", rook_away, mv(4, "e2", "e1"), "Re1"},
      {"rook on a diagonal", rook_diagonal, mv(4, "a1", "a4"), "Ra4"},
      {"bishop on the diagonal", bishop, mv(3, "c1", "g5"), "Bg5+"},
      {"bishop on a file", bishop, mv(3, "c1", "e3"), "Be3"},
      {"queen on the diagonal", queen, mv(5, "d1", "h5"), "Qh5+"},
      {"queen on the rank", queen, mv(5, "d1", "d8"), "Qd8+"},
  });
  // The suffix is also asked for directly, so a fault in it can be told from one in the rest of
  // the text.
  EXPECT_STREQ(check_suffix(discovered, mv(3, "d4", "e5")), "+");
  EXPECT_STREQ(check_suffix(not_discovered, mv(3, "d4", "e5")), "");
}

}  // namespace
