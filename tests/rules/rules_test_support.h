// Helpers for the rules tests: positions from FEN-like text (board, piece
// lists that agree with it, side to move, castling rights, the pawn that has
// just stepped two), moves from UCI text, and a brute-force list of a
// position's legal moves, judged one by one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "replay/line_tables.h"
#include "replay/move_application.h"
#include "replay/position.h"
#include "replay/replay_test_support.h"
#include "rules/chess_rules.h"

namespace rules_test {

using replay_test::sq;

// A position with everything the rules are given besides it.
struct PositionSetup {
  Position position{};
  CastlingRights rights{};
  uint8_t side = colour_white;
  uint64_t occupied = 0;
};

inline uint8_t piece_of_letter(char letter) {
  const std::string_view letters = "PNBRQK";
  const bool black = letter >= 'a';
  const size_t type = letters.find(static_cast<char>(black ? letter - 'a' + 'A' : letter));
  if (type == std::string_view::npos) throw std::invalid_argument("not a piece letter");
  return static_cast<uint8_t>(type + 1 + (black ? colour_black : colour_white));
}

// "placement side castling en-passant", as in FEN (the move counters may
// follow and are ignored). Kings go to slot 0, rooks on their corners to the
// slots castling moves (2 for the a-file, 3 for the h-file), everything else
// to a free slot of its type, then to a free pawn slot, then to any.
inline PositionSetup from_fen(std::string_view fen) {
  PositionSetup setup;
  Position& position = setup.position;
  for (PieceEntry& entry : position.white_pieces) entry = replay_test::empty_slot;
  for (PieceEntry& entry : position.black_pieces) entry = replay_test::empty_slot;
  int file = 0;
  int rank = 7;
  size_t at = 0;
  for (; at < fen.size() && fen[at] != ' '; ++at) {
    const char c = fen[at];
    if (c == '/') {
      file = 0;
      --rank;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      position.board[file * 8 + rank] = piece_of_letter(c);
      ++file;
    }
  }
  const auto place = [&](int square, bool pass_for_fixed) {
    const uint8_t piece = position.board[square];
    const uint8_t type = piece & type_bits;
    const uint8_t colour = piece & colour_black;
    const int home = colour == colour_white ? 0 : 7;
    int slot = -1;
    if (type == type_king) slot = 0;
    if (type == type_rook && square == home) slot = 2;
    if (type == type_rook && square == 56 + home) slot = 3;
    if ((slot >= 0) != pass_for_fixed) return;
    PieceEntry* pieces = pieces_of(position, colour);
    if (slot < 0 || pieces[slot].square != replay_test::empty_slot.square) {
      slot = replay_test::home_slot(type, pieces);
    }
    if (slot < 0) throw std::invalid_argument("more than 16 pieces of a side");
    pieces[slot] = {type, static_cast<uint8_t>(square)};
  };
  for (const bool fixed : {true, false}) {
    for (int square = 0; square < 64; ++square) {
      if (position.board[square] != 0) place(square, fixed);
    }
  }
  const std::string_view rest = at < fen.size() ? fen.substr(at + 1) : std::string_view("w - -");
  setup.side = rest.substr(0, 1) == "b" ? colour_black : colour_white;
  position.side_to_move = setup.side;
  const size_t castling_at = rest.find(' ') + 1;
  const std::string_view castling = rest.substr(castling_at, rest.find(' ', castling_at) - castling_at);
  setup.rights.bits = 0;
  for (const char c : castling) {
    const std::string_view rights = "KQkq";
    if (rights.find(c) != std::string_view::npos) {
      setup.rights.bits |= static_cast<uint8_t>(1u << rights.find(c));
    }
  }
  const size_t passant_at = castling_at + castling.size() + 1;
  if (passant_at < rest.size() && rest[passant_at] != '-') {
    // The square passed over: the pawn that stepped two stands one rank further on.
    const Square passed = sq(rest.substr(passant_at, 2).data());
    const uint8_t mover = other_side(setup.side);
    const Square pawn = static_cast<Square>(passed + side_direction(mover));
    const PieceEntry* pieces = pieces_of(position, mover);
    for (uint8_t slot = 8; slot < 16; ++slot) {
      if (pieces[slot].square == pawn) position.double_step_pawn[mover == colour_white ? 0 : 1] = slot;
    }
  }
  setup.occupied = occupancy_of(position);
  return setup;
}

// "e2e4", "e7e8q": the piece is the promotion's or the one on the from-square.
inline Move uci_move(const Position& position, std::string_view uci) {
  const Square from = sq(uci.substr(0, 2).data());
  const Square to = sq(uci.substr(2, 2).data());
  uint8_t piece = position.board[from] & type_bits;
  if (uci.size() > 4) piece = piece_of_letter(static_cast<char>(uci[4] - 'a' + 'A'));
  return {piece, from, to};
}

inline std::string uci_of(const Position& position, const Move& move) {
  std::string text = {static_cast<char>('a' + move.from / 8), static_cast<char>('1' + move.from % 8),
                      static_cast<char>('a' + move.to / 8), static_cast<char>('1' + move.to % 8)};
  if ((position.board[move.from] & type_bits) != (move.piece & type_bits)) {
    text += "??nbrq??"[move.piece & 7];
  }
  return text;
}

// judge_move's verdict, which it must give alike when told the check state.
inline MoveFault judge(const PositionSetup& setup, std::string_view uci) {
  const Move move = uci_move(setup.position, uci);
  const MoveFault fault =
      judge_move(setup.position, setup.side, setup.occupied, setup.rights, move);
  const CheckState now = check_state(setup.position, setup.side, setup.occupied);
  EXPECT_EQ(judge_move(setup.position, setup.side, setup.occupied, setup.rights, move, now), fault)
      << uci << ", told the check state";
  return fault;
}

// Every legal move, found by judging every square the mover's type reaches
// on an empty board (a superset of its moves) and every promotion type.
// Each judgement is made twice, by the plain judge_move and by the one told
// whether the side is in check, which must agree.
inline std::vector<Move> legal_moves(const PositionSetup& setup) {
  std::vector<Move> moves;
  const Position& position = setup.position;
  const CheckState now = check_state(position, setup.side, setup.occupied);
  for (uint8_t from = 0; from < 64; ++from) {
    const uint8_t piece = position.board[from];
    if (piece == 0 || (piece & colour_black) != setup.side) continue;
    const uint8_t type = piece & type_bits;
    for (uint8_t to = 0; to < 64; ++to) {
      if (!is_bit_set(reach_of(type, from), to) || to == from) continue;
      const bool promotion = type == type_pawn && on_edge_rank(to);
      for (uint8_t as = promotion ? type_knight : type; as <= (promotion ? type_queen : type);
           ++as) {
        const Move move{as, from, to};
        const MoveFault fault =
            judge_move(position, setup.side, setup.occupied, setup.rights, move);
        EXPECT_EQ(judge_move(position, setup.side, setup.occupied, setup.rights, move, now), fault)
            << "told the check state, for " << int{from} << "-" << int{to};
        if (fault == MoveFault::none) moves.push_back(move);
      }
    }
  }
  return moves;
}

// The SAN as the standard writes it, built the slow way: the rivals are the
// other pieces of the mover's kind that judge_move lets go to the target.
inline std::string reference_san(const PositionSetup& setup, const Move& move) {
  const Position& position = setup.position;
  const uint8_t piece = position.board[move.from];
  const uint8_t type = piece & type_bits;
  const auto square_text = [](unsigned square) {
    return std::string{static_cast<char>('a' + square / 8), static_cast<char>('1' + square % 8)};
  };
  if (type == type_king && (move.to == move.from + 16 || move.to + 16 == move.from)) {
    return move.to > move.from ? "O-O" : "O-O-O";
  }
  std::string san;
  if (type == type_pawn) {
    if (move.from / 8 != move.to / 8) san = square_text(move.from).substr(0, 1) + "x";
    san += square_text(move.to);
    if (on_edge_rank(move.to)) san += std::string("=") + "??NBRQ??"[move.piece & 7];
    return san;
  }
  san = std::string(1, "??NBRQK?"[type]);
  bool rival = false, same_file = false, same_rank = false;
  for (uint8_t other = 0; other < 64; ++other) {
    if (other == move.from || position.board[other] != piece) continue;
    if (judge_move(position, setup.side, setup.occupied, setup.rights,
                   Move{type, other, move.to}) != MoveFault::none) {
      continue;
    }
    rival = true;
    same_file |= other / 8 == move.from / 8;
    same_rank |= other % 8 == move.from % 8;
  }
  if (rival && !same_file) {
    san += square_text(move.from).substr(0, 1);
  } else if (rival && !same_rank) {
    san += square_text(move.from).substr(1, 1);
  } else if (rival) {
    san += square_text(move.from);
  }
  if (position.board[move.to] != 0) san += "x";
  return san + square_text(move.to);
}

// Plays a move as the run does: the replay's apply_move on the position, the
// rights updated from the move's squares. The check state of the position
// reached must be the same whether check_state is told the move or not.
inline PositionSetup play(const PositionSetup& before, const Move& move) {
  PositionSetup after = before;
  MoveReport report{};
  apply_move(after.position, after.side, after.occupied, move, 0, ReplayRules{true, 10}, report);
  update_castling_rights(after.rights, move);
  after.side = other_side(before.side);
  EXPECT_EQ(check_state(after.position, after.side, after.occupied, move),
            check_state(after.position, after.side, after.occupied))
      << "told the move " << int{move.from} << "-" << int{move.to};
  return after;
}

inline PositionSetup play(const PositionSetup& before, std::string_view uci) {
  return play(before, uci_move(before.position, uci));
}

inline std::string san_of(const PositionSetup& setup, const Move& move) {
  char text[8];
  const char* end = write_standard_san(setup.position, setup.side, setup.occupied, move, text);
  return std::string(text, static_cast<size_t>(end - text));
}

// The SAN with the suffix of the position the move leads to.
inline std::string san_with_suffix(const PositionSetup& setup, const Move& move) {
  const PositionSetup after = play(setup, move);
  return san_of(setup, move) +
         std::string(check_suffix_of(check_state(after.position, after.side, after.occupied)));
}

}  // namespace rules_test
