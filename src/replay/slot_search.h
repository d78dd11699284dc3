// Searches of a 16-slot piece list that the replay makes for every move: the
// slots on a square with a given type, the uncaptured piece on a square, the
// slots of a type elsewhere. Each is one test of all sixteen entries at once
// (SSE2 where the processor has it, a plain loop otherwise; both give the
// same bits), answered with a bit per slot.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "replay/position.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit i set when slot i's entry, taken as the 16-bit value code + 256 ×
// square, equals `pattern` in the bits of `mask`.
inline uint32_t slots_matching(const PieceEntry* list, uint16_t pattern, uint16_t mask) {
#if defined(__SSE2__)
  // Each entry is one 16-bit lane: code in the low byte, square in the high one.
  const __m128i want = _mm_set1_epi16(static_cast<short>(pattern));
  const __m128i bits = _mm_set1_epi16(static_cast<short>(mask));
  auto test = [&](int first_slot) {
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + first_slot));
    return _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(lanes, want), bits), _mm_setzero_si128());
  };
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(test(0), test(8))));
#else
  uint32_t found = 0;
  for (int slot = 0; slot < 16; ++slot) {
    const uint16_t lane = static_cast<uint16_t>(list[slot].code | (list[slot].square << 8));
    if (((lane ^ pattern) & mask) == 0) found |= 1u << slot;
  }
  return found;
#endif
}

// The same for the pawn slots 8-15 alone (the other bits are 0): one test of
// eight entries, for the searches that no fixed slot can answer.
inline uint32_t pawn_slots_matching(const PieceEntry* list, uint16_t pattern, uint16_t mask) {
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi16(static_cast<short>(pattern));
  const __m128i bits = _mm_set1_epi16(static_cast<short>(mask));
  const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + 8));
  const __m128i equal =
      _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(lanes, want), bits), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(equal, _mm_setzero_si128()))) << 8;
#else
  return slots_matching(list, pattern, mask) & 0xFF00;
#endif
}

namespace slot_search_detail {
constexpr uint16_t square_bits = 0xFF00;
constexpr uint16_t square_and_type = 0xFF07;
constexpr uint16_t square_and_mark = 0xFF80;
constexpr uint16_t whole_entry = 0xFFFF;
constexpr uint16_t on(Square square, uint8_t code) {
  return static_cast<uint16_t>((square << 8) | code);
}
}  // namespace slot_search_detail

// Slots on `square` whose type bits equal `type` (the captured mark is
// ignored) or whose whole code is an uncaptured pawn: how the moving piece is
// found, a promotion's pawn included.
inline uint32_t mover_slots(const PieceEntry* list, Square square, uint8_t type) {
  using namespace slot_search_detail;
  // The uncaptured pawns are among the pawn type's slots, which only pawn
  // slots can hold (slots 0-7 keep their starting types): one search does.
  if (type == type_pawn) return pawn_slots_matching(list, on(square, type), square_and_type);
  const uint32_t pawns = slots_matching(list, on(square, type_pawn), whole_entry);
  if (type > type_bits) return pawns;  // no type bits can equal it
  return pawns | slots_matching(list, on(square, type), square_and_type);
}

// Slots on `square` whose type bits equal `code` as a whole (so a `code`
// carrying the captured mark matches nothing).
inline uint32_t slots_of_code_on_square(const PieceEntry* list, Square square, uint8_t code) {
  using namespace slot_search_detail;
  return code > type_bits ? 0 : slots_matching(list, on(square, code), square_and_type);
}

// The same among the pawn slots alone, for a `code` that only they can hold.
inline uint32_t pawn_slots_of_code_on_square(const PieceEntry* list, Square square, uint8_t code) {
  using namespace slot_search_detail;
  return code > type_bits ? 0 : pawn_slots_matching(list, on(square, code), square_and_type);
}

// Slots on `square` without the captured mark.
inline uint32_t uncaptured_on_square(const PieceEntry* list, Square square) {
  using namespace slot_search_detail;
  return slots_matching(list, on(square, 0), square_and_mark);
}

// Slots whose type bits equal `type`, not on `square`.
inline uint32_t slots_of_type_elsewhere(const PieceEntry* list, uint8_t type, Square square) {
  using namespace slot_search_detail;
  if (type > type_bits) return 0;
  return slots_matching(list, type, type_bits) & ~slots_matching(list, on(square, 0), square_bits);
}

// The lowest set bit's slot of a 16-bit answer, or 16 when no bit is set
// (the bit above the sixteen answers then).
inline int first_slot_or_16(uint32_t bits) { return __builtin_ctz((bits & 0xFFFF) | 0x10000); }
// The same, or 0 when no bit is set.
inline int first_slot_or_0(uint32_t bits) { return first_slot_or_16(bits) & 15; }

// Slots 0-7 keep their starting type all game: a capture or a hand-over
// changes only the captured mark, and a promotion rewrites a pawn's slot or
// writes back the type the slot already has. So among them the slots of a
// type are known without a look at the codes: `count` slots from `first`.
struct FixedSlots {
  uint8_t first;
  uint8_t count;
};
inline constexpr FixedSlots fixed_slots_by_type[8] = {{0, 0}, {0, 0}, {6, 2}, {4, 2},
                                                      {2, 2}, {1, 1}, {0, 1}, {0, 0}};
inline constexpr int first_pawn_slot = 8;

inline FixedSlots fixed_slots_of(uint8_t type) {
  return type <= type_bits ? fixed_slots_by_type[type] : FixedSlots{0, 0};
}

// Whether all eight pawn slots still hold the pawn type (captured or not),
// so none of them can be a promoted piece.
inline bool pawn_slots_hold_pawns(const PieceEntry* list) {
  // Each entry read as a 16-bit lane, code in the low byte as on the board.
  constexpr uint64_t code_byte =
      std::endian::native == std::endian::little ? 0x0007000700070007u : 0x0700070007000700u;
  constexpr uint64_t pawn_codes = code_byte / 7;
  uint64_t low = 0, high = 0;
  std::memcpy(&low, list + first_pawn_slot, sizeof low);
  std::memcpy(&high, list + first_pawn_slot + 4, sizeof high);
  return (((low ^ pawn_codes) | (high ^ pawn_codes)) & code_byte) == 0;
}
