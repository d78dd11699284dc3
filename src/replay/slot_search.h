// Searches of a 16-slot piece list that the replay makes for every move: the
// slots on a square with a given type, the uncaptured piece on a square, the
// slots of a type elsewhere. Each answers with a bit per slot, found for all
// sixteen slots at once where the processor has SSE2, one by one otherwise;
// both give the same bits.
#pragma once

#include <cstdint>

#include "replay/position.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace slot_search_detail {

// Each entry is one 16-bit lane: code in the low byte, square in the high
// one. `lanes_where_zero` gives the slots whose lane, exclusive-ored with
// `pattern` and masked with `mask`, is zero: the tested bits equal the
// pattern's.
inline __m128i test_lanes(__m128i lanes, __m128i pattern, __m128i mask) {
  return _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(lanes, pattern), mask), _mm_setzero_si128());
}
inline uint32_t slot_bits(__m128i low, __m128i high) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}
inline __m128i lanes_of(const PieceEntry* list, int first_slot) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + first_slot));
}
inline __m128i pattern_of(Square square, uint8_t code) {
  return _mm_set1_epi16(static_cast<short>((square << 8) | code));
}

constexpr short square_bits = static_cast<short>(0xFF00);
constexpr short square_and_type_bits = static_cast<short>(0xFF07);
constexpr short square_and_mark_bits = static_cast<short>(0xFF80);
constexpr short whole_entry = static_cast<short>(0xFFFF);

}  // namespace slot_search_detail
#endif

// Bit i set when slot i holds an entry on `square` whose type bits equal
// `type` (the captured mark is ignored) or whose whole code is an uncaptured
// pawn: how the moving piece is found, a promotion's pawn included.
inline uint32_t mover_slots(const PieceEntry* list, Square square, uint8_t type) {
#if defined(__SSE2__)
  if (type > type_bits) {  // no type bits can equal it; only the pawn test is left
    uint32_t bits = 0;
    for (int slot = 0; slot < 16; ++slot) {
      if (list[slot].square == square && list[slot].code == type_pawn) bits |= 1u << slot;
    }
    return bits;
  }
  using namespace slot_search_detail;
  const __m128i by_type = pattern_of(square, type);
  const __m128i by_pawn = pattern_of(square, type_pawn);
  const __m128i type_mask = _mm_set1_epi16(square_and_type_bits);
  const __m128i whole = _mm_set1_epi16(whole_entry);
  auto match = [&](__m128i lanes) {
    return _mm_or_si128(test_lanes(lanes, by_type, type_mask), test_lanes(lanes, by_pawn, whole));
  };
  return slot_bits(match(lanes_of(list, 0)), match(lanes_of(list, 8)));
#else
  uint32_t bits = 0;
  for (int slot = 0; slot < 16; ++slot) {
    const PieceEntry& entry = list[slot];
    if (entry.square == square && ((entry.code & type_bits) == type || entry.code == type_pawn)) {
      bits |= 1u << slot;
    }
  }
  return bits;
#endif
}

// Bit i set when slot i holds an entry on `square` whose type bits equal
// `code` as a whole (so a `code` carrying the captured mark matches nothing).
inline uint32_t slots_of_code_on_square(const PieceEntry* list, Square square, uint8_t code) {
  if (code > type_bits) return 0;
#if defined(__SSE2__)
  using namespace slot_search_detail;
  const __m128i pattern = pattern_of(square, code);
  const __m128i mask = _mm_set1_epi16(square_and_type_bits);
  return slot_bits(test_lanes(lanes_of(list, 0), pattern, mask),
                   test_lanes(lanes_of(list, 8), pattern, mask));
#else
  uint32_t bits = 0;
  for (int slot = 0; slot < 16; ++slot) {
    if (list[slot].square == square && (list[slot].code & type_bits) == code) bits |= 1u << slot;
  }
  return bits;
#endif
}

// Bit i set when slot i holds an entry on `square` without the captured mark.
inline uint32_t uncaptured_on_square(const PieceEntry* list, Square square) {
#if defined(__SSE2__)
  using namespace slot_search_detail;
  const __m128i pattern = pattern_of(square, 0);
  const __m128i mask = _mm_set1_epi16(square_and_mark_bits);
  return slot_bits(test_lanes(lanes_of(list, 0), pattern, mask),
                   test_lanes(lanes_of(list, 8), pattern, mask));
#else
  uint32_t bits = 0;
  for (int slot = 0; slot < 16; ++slot) {
    if (list[slot].square == square && (list[slot].code & captured_mark) == 0) bits |= 1u << slot;
  }
  return bits;
#endif
}

// Bit i set when the type bits of slot i's code equal `type` and the slot is
// not on `square`.
inline uint32_t slots_of_type_elsewhere(const PieceEntry* list, uint8_t type, Square square) {
  if (type > type_bits) return 0;
#if defined(__SSE2__)
  using namespace slot_search_detail;
  const __m128i pattern = pattern_of(square, type);
  const __m128i type_mask = _mm_set1_epi16(type_bits);
  const __m128i square_mask = _mm_set1_epi16(square_bits);
  auto match = [&](__m128i lanes) {
    return _mm_andnot_si128(test_lanes(lanes, pattern, square_mask),
                            test_lanes(lanes, pattern, type_mask));
  };
  return slot_bits(match(lanes_of(list, 0)), match(lanes_of(list, 8)));
#else
  uint32_t bits = 0;
  for (int slot = 0; slot < 16; ++slot) {
    if ((list[slot].code & type_bits) == type && list[slot].square != square) bits |= 1u << slot;
  }
  return bits;
#endif
}

// The lowest set bit's slot, or `none` when no bit is set.
inline int first_slot(uint32_t bits, int none) { return bits == 0 ? none : __builtin_ctz(bits); }
