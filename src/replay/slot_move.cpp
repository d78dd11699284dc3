// The plain half-move, played in one pass. Each step below is the general
// path's own rule for the case at hand (move_decoder.cpp, move_legality.cpp,
// move_application.cpp); a half-move outside that case is left untouched for
// the general path.
#include "replay/slot_move.h"

#include <array>
#include <cstring>

#include "replay/line_tables.h"
#include "replay/move_decoder.h"
#include "replay/move_legality.h"
#include "replay/piece_squares.h"
#include "replay/plain_legality.h"
#include "replay/san_writer.h"
#include "replay/slot_search.h"
#include "replay/square_names.h"

namespace {

// A list entry reached through the position: the list's place then goes into
// the address, and no list pointer is kept (see decode_slot_move).
PieceEntry& entry_of(Position& position, bool white, int slot) {
  return white ? position.white_pieces[slot] : position.black_pieces[slot];
}
const PieceEntry& entry_of(const Position& position, bool white, int slot) {
  return white ? position.white_pieces[slot] : position.black_pieces[slot];
}

// Whether the named slot is the mover the general path would find: for a
// pawn code an uncaptured pawn with no pawn-type slot below it on the square
// (a promoted piece or a captured pawn there would be found first); for a
// fixed slot the first of its pair, or the second when the first stands elsewhere.
bool is_named_slot_the_mover(const Position& position, bool white, const SlotMove& named) {
  const PieceEntry* list = white ? position.white_pieces : position.black_pieces;
  const int slot = named.slot;
  const Square from = named.move.from;
  if (named.pawn_code) {
    using namespace slot_search_detail;
    return entry_of(position, white, slot).code == type_pawn &&
           first_slot_or_16(pawn_slots_matching(list, on(from, type_pawn), square_and_type)) ==
               slot;
  }
  // Slots 3, 5 and 7. Both tests made and combined as bits, not as a
  // branch that mispredicts: for a slot that is no second of a pair, the
  // square compared is its own.
  const unsigned second_of_pair = (0xA8u >> slot) & 1u;
  return (second_of_pair &
          unsigned{entry_of(position, white, slot - static_cast<int>(second_of_pair)).square ==
                   from}) == 0;
}

// An arriving piece takes over the lowest slot of its code recorded on the
// arrival square, as in the general path: returns the bit of that slot, or
// 0. `mover` is above 2 (a pawn's slot when `pawn_move`). Asked before the
// mover's entry moves to `to`: the pawn slots' search loads sixteen bytes of
// the list at once, which right after a one-byte store into them would wait
// for the store.
template <bool pawn_move>
uint32_t slot_handed_over_on_arrival(const Position& position, bool white, int mover, Square to) {
  const PieceEntry* list = white ? position.white_pieces : position.black_pieces;
  const uint8_t code = entry_of(position, white, mover).code;
  uint32_t lower = 0;
  if (!pawn_move) {
    const PieceEntry& partner = entry_of(position, white, mover - 1);
    // Combined as bits, not as branches that mispredict.
    lower = (static_cast<uint32_t>(mover) & 1u) & uint32_t{partner.square == to} &
            uint32_t{(partner.code & type_bits) == code};
    lower <<= mover - 1;
  } else {
    // The mover is an uncaptured pawn, whose type only pawn slots hold.
    lower = pawn_slots_of_code_on_square(list, to, code) & ((1u << mover) - 1);
  }
  return lower;
}

// Castling from the king's home square: the general path's king move and
// rook update, whatever stands on the squares the rook leaves and takes.
// Returns the end of the SAN, or nullptr having changed nothing.
// (The occupancy comes and goes by value: the caller's own then never has
// its address taken, which would keep it in memory.)
struct CastlingResult {
  char* end;
  uint64_t occupied;
};
[[gnu::noinline]] CastlingResult play_castling(Position& position, uint8_t side, uint64_t occupied,
                                               const Move& move, char* san) {
  const bool white = side == colour_white;
  const unsigned from = move.from & 63u;
  const unsigned to = move.to & 63u;
  const bool short_side = to == from + 16;
  if (from != (white ? 32u : 39u)) return {nullptr, occupied};  // e1 / e8
  // The king's path; a king on its own square shields nothing.
  if (!is_bit_set(reach_of(type_king, from), to)) return {nullptr, occupied};
  if ((squares_between(from, to) & occupied) != 0) return {nullptr, occupied};

  char* at = san;
  *at++ = 'O', *at++ = '-', *at++ = 'O';
  if (!short_side) *at++ = '-', *at++ = 'O';
  if (gives_check(position, side, occupied, move, false)) *at++ = '+';
  *at = '\0';
  return {at, play_castling_on_board(position, side, occupied, move)};
}

// Plays the decoded slot move when it is plain, as a pawn code
// (`pawn_move`), a king code (`king_move`: no rival, maybe castling) or
// another piece's; each kind is compiled apart. Returns the end of the SAN,
// or nullptr having changed nothing. Without `with_san` no SAN is written
// (the end returned is `san` itself) and castling is left to the general path.
// With `squares` (not null) castling is left to it too, and the squares of
// the pieces follow the move.
// With `rivals_refused`, a move that another piece of its type could make
// by the plain path's reckoning is left to the general path too.
template <bool pawn_move, bool king_move = false, bool with_san = true, bool chess_tests = false>
char* play_plain(Position& position, uint8_t side, uint64_t& occupied, const SlotMove& named,
                 const PawnSlotMemory& pawns, char* san, PieceSquares* squares = nullptr,
                 bool rivals_refused = false) {
  // Whole 64-bit integers from here on, each in its range: the compiler then
  // needs no mask and no widening at the table lookups.
  const size_t piece = pawn_move ? type_pawn : king_move ? type_king : named.move.piece & 7u;
  const size_t from = named.move.from & 63u;
  const size_t to = named.move.to & 63u;
  // A Move for the out-of-line helpers is made where each is called: one
  // kept for the whole half-move would be stored on the stack every time.
  const auto move_of = [&] {
    return Move{static_cast<uint8_t>(piece), static_cast<uint8_t>(from), static_cast<uint8_t>(to)};
  };
  const bool white = side == colour_white;
  const unsigned colour = white ? colour_white : colour_black;
  PieceEntry* list = white ? position.white_pieces : position.black_pieces;
  PieceEntry* opponent_list = white ? position.black_pieces : position.white_pieces;

  // The board must hold the side's own piece of the Move's type; a pawn
  // reaching the last rank promotes, which is not a plain move.
  const unsigned moving = position.board[from];
  if (pawn_move && on_edge_rank(static_cast<unsigned>(to))) [[unlikely]]
    return nullptr;
  if (moving != colour + piece) [[unlikely]]
    return nullptr;
  if (!is_named_slot_the_mover(position, white, named)) [[unlikely]]
    return nullptr;
  if constexpr (chess_tests && !king_move) {
    const unsigned target = position.board[to];
    if (!is_fair_target(target, static_cast<uint8_t>(colour))) [[unlikely]]
      return nullptr;
    if (pawn_move ? !is_plain_pawn_step(position, static_cast<uint8_t>(colour), from, to, target,
                                        type_pawn)
                  : piece - type_knight >= 4) [[unlikely]]
      return nullptr;
  }
  const int direction = white ? 1 : -1;
  const bool double_step = pawn_move && to == from + 2 * direction;
  if (pawn_move) {
    // En passant: any other pawn move onto an empty square but one step ahead.
    if (position.board[to] == 0 && !double_step && to != from + direction) [[unlikely]]
      return nullptr;
  } else if (king_move && (to == from + 16 || to + 16 == from)) [[unlikely]] {
    if (!with_san || squares != nullptr) return nullptr;
    const CastlingResult castling = play_castling(position, side, occupied, move_of(), san);
    occupied = castling.occupied;
    return castling.end;
  }

  // The legality test: the path, then the own king's shield.
  if (!is_bit_set(reach_of(piece, from), to)) [[unlikely]]
    return nullptr;
  if ((squares_between(from, to) & occupied) != 0) [[unlikely]]
    return nullptr;
  const Square king = list[0].square;
  // A king on its own square shields nothing.
  if (!king_move && is_pinned_or_shielding(position, occupied, static_cast<Square>(from), side) &&
      !are_aligned(static_cast<Square>(from), static_cast<Square>(to), king)) [[unlikely]] {
    return nullptr;
  }

  // The SAN judges the position before the move.
  char* at = san;
  if constexpr (!with_san) {
    // Only played.
  } else if (pawn_move) {
    *at++ = square_names[from].text[0];
    // The change of file alone makes a capture.
    if ((from ^ to) >= 8) {
      *at++ = 'x';
      std::memcpy(at, square_names[to].text, 2);
      at += 2;
    } else {
      *at++ = static_cast<char>('1' + to % 8);
    }
  } else {
    *at++ = "??NBRQK?"[piece];
    const uint8_t rivals =
        king_move ? 0
                  : rivals_mask_of_slot(position, side, occupied, move_of(), named.slot,
                                        white ? pawns.white_pawns_only : pawns.black_pawns_only);
    if (rivals_refused && rivals != 0) [[unlikely]]
      return nullptr;
    at = write_disambiguation(rivals, static_cast<Square>(from), at);
    // The capture mark written always and kept when there is a capture: a
    // branch on it would mispredict on every other capture.
    *at = 'x';
    at += position.board[to] != 0;
    std::memcpy(at, square_names[to].text, 2);
    at += 2;
  }
  // The check mark as gives_check judges it; a plain pawn move is no
  // promotion, so it checks only diagonally ahead.
  if constexpr (with_san) {
    const Square opponent_king = opponent_list[0].square;
    const bool discovered =
        is_pinned_or_shielding(position, occupied, static_cast<Square>(from), other_side(side)) &&
        !are_aligned(static_cast<Square>(from), static_cast<Square>(to), opponent_king);
    const int opponent = opponent_king & 63;
    // Combined as bits and the mark kept as the capture mark is, for the same
    // reason.
    const bool direct = pawn_move
                            ? (opponent == static_cast<int>(to) + 9 * direction) |
                                  (opponent == static_cast<int>(to) - 7 * direction)
                            : (unsigned{is_bit_set(checks_of(piece, to), opponent)} &
                               unsigned{(squares_between(to, opponent) & occupied) == 0}) != 0;
    *at = '+';
    at += discovered | direct;
  }

  const unsigned target = position.board[to];
  const int mover = named.slot;
  const int captured =
      first_slot_or_0(uncaptured_on_square(opponent_list, static_cast<Square>(to)));
  // The king's slot has no lower slot of its type.
  const uint32_t handed_over =
      pawn_move || (!king_move && mover > 2)
          ? slot_handed_over_on_arrival<pawn_move>(position, white, mover, static_cast<Square>(to))
          : 0;
  position.side_to_move ^= colour_black;
  position.board[from] = 0;
  position.board[to] = static_cast<uint8_t>(colour + piece);
  occupied = (occupied & ~(uint64_t{1} << from)) | uint64_t{1} << to;
  entry_of(position, white, mover).square = static_cast<Square>(to);
  // With no capture the king's entry is given a change of nothing.
  entry_of(position, !white, captured).code ^= captured != 0 ? captured_mark : 0;
  if (handed_over != 0) [[unlikely]] {
    entry_of(position, white, mover).code ^= captured_mark;
    entry_of(position, white, first_slot_or_0(handed_over)).code ^= captured_mark;
  }
  const int c = white ? 0 : 1;
  position.double_step_pawn[1 - c] = 0;
  if (double_step) position.double_step_pawn[c] = static_cast<uint8_t>(mover);
  // Last: no board byte is read after these stores.
  if (squares != nullptr) {
    move_piece_squares(*squares, colour + static_cast<unsigned>(piece), target,
                       static_cast<unsigned>(from), static_cast<unsigned>(to));
  }
  return at;
}

}  // namespace

uint64_t play_castling_on_board(Position& position, uint8_t side, uint64_t occupied,
                                const Move& move) {
  const bool white = side == colour_white;
  const unsigned colour = white ? colour_white : colour_black;
  const unsigned from = move.from & 63u;
  const unsigned to = move.to & 63u;
  const bool short_side = to == from + 16;
  const int rook_slot = short_side ? 3 : 2;
  const unsigned corner = short_side ? from + 24 : from - 32;  // h / a
  const unsigned rook_to = short_side ? from + 8 : from - 8;   // f / d
  PieceEntry* list = white ? position.white_pieces : position.black_pieces;
  PieceEntry* opponent_list = white ? position.black_pieces : position.white_pieces;
  const int captured = first_slot_or_0(uncaptured_on_square(opponent_list, move.to));
  position.side_to_move ^= colour_black;
  position.board[from] = 0;
  position.board[to] = static_cast<uint8_t>(colour + type_king);
  position.board[corner] = 0;
  position.board[rook_to] = static_cast<uint8_t>(colour + type_rook);
  occupied &= ~(uint64_t{1} << from | uint64_t{1} << corner);
  occupied |= uint64_t{1} << to | uint64_t{1} << rook_to;
  list[0].square = static_cast<Square>(to);
  list[rook_slot].square = static_cast<Square>(rook_to);
  opponent_list[captured].code ^= captured != 0 ? captured_mark : 0;
  position.double_step_pawn[white ? 1 : 0] = 0;
  return occupied;
}

char* play_slot_move(Position& position, uint8_t side, uint64_t& occupied,
                     std::span<const uint8_t> score, uint16_t& cursor, const DecoderState& decoder,
                     const PawnSlotMemory& pawns, char* san) {
  uint16_t next = cursor;
  SlotMove named;
  if (!decode_slot_move(score, next, position, side, decoder, named)) [[unlikely]]
    return nullptr;
  char* const end = play_decoded_slot_move(position, side, occupied, named, pawns, san);
  if (end != nullptr) cursor = next;
  return end;
}

bool play_decoded_slot_move(Position& position, uint8_t side, uint64_t& occupied,
                            const SlotMove& named, PieceSquares* squares) {
  const PawnSlotMemory unused;
  char nothing;  // the SAN's place, never written
  return (named.pawn_code ? play_plain<true, false, false>(position, side, occupied, named, unused,
                                                           &nothing, squares)
          : named.slot == 0
              ? play_plain<false, true, false>(position, side, occupied, named, unused, &nothing,
                                               squares)
              : play_plain<false, false, false>(position, side, occupied, named, unused,
                                                &nothing, squares)) != nullptr;
}

char* play_decoded_slot_move(Position& position, uint8_t side, uint64_t& occupied,
                             const SlotMove& named, const PawnSlotMemory& pawns, char* san) {
  // Slot 0 is the king's, named by the king codes alone.
  return named.pawn_code    ? play_plain<true>(position, side, occupied, named, pawns, san)
         : named.slot == 0 ? play_plain<false, true>(position, side, occupied, named, pawns, san)
                           : play_plain<false>(position, side, occupied, named, pawns, san);
}

char* play_decoded_slot_move_by_chess_rules(Position& position, uint8_t side, uint64_t& occupied,
                                            const SlotMove& named, const PawnSlotMemory& pawns,
                                            char* san, PieceSquares& squares, bool in_check) {
  return named.pawn_code ? play_plain<true, false, true, true>(position, side, occupied, named,
                                                              pawns, san, &squares, in_check)
         : named.slot == 0
             ? play_plain<false, true, true, true>(position, side, occupied, named, pawns, san,
                                                   &squares, in_check)
             : play_plain<false, false, true, true>(position, side, occupied, named, pawns, san,
                                                    &squares, in_check);
}
