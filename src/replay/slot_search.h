// Searches of a 16-slot piece list that the replay makes for every move: the
// first slot on a square with a given type, the uncaptured piece on a
// square, the slots of a type. Each answers with a bit per slot, found for
// all sixteen slots at once where the processor has SSE2, one by one
// otherwise; both give the same bits.
#pragma once

#include <cstdint>

#include "replay/position.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit i set when slot i holds an entry on `square` whose type bits equal
// `type`, or whose whole code equals `exact_code` (pass 0x100 for none).
inline uint32_t slots_on_square(const PieceEntry* list, Square square, uint8_t type,
                                uint16_t exact_code) {
#if defined(__SSE2__)
  // Each entry is one 16-bit lane: code in the low byte, square in the high one.
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + 8));
  const __m128i want_square = _mm_set1_epi16(square);
  const __m128i want_type = _mm_set1_epi16(type);
  const __m128i want_code = _mm_set1_epi16(static_cast<short>(exact_code));
  const __m128i type_mask = _mm_set1_epi16(type_bits);
  const __m128i code_mask = _mm_set1_epi16(0xFF);
  auto match = [&](__m128i lanes) {
    const __m128i on_square = _mm_cmpeq_epi16(_mm_srli_epi16(lanes, 8), want_square);
    const __m128i of_type = _mm_cmpeq_epi16(_mm_and_si128(lanes, type_mask), want_type);
    const __m128i is_code = _mm_cmpeq_epi16(_mm_and_si128(lanes, code_mask), want_code);
    return _mm_and_si128(on_square, _mm_or_si128(of_type, is_code));
  };
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(match(low), match(high))));
#else
  uint32_t bits = 0;
  for (int slot = 0; slot < 16; ++slot) {
    const PieceEntry& entry = list[slot];
    if (entry.square == square && ((entry.code & type_bits) == type || entry.code == exact_code)) {
      bits |= 1u << slot;
    }
  }
  return bits;
#endif
}

// Bit i set when slot i holds an entry on `square` without the captured mark.
inline uint32_t uncaptured_on_square(const PieceEntry* list, Square square) {
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + 8));
  const __m128i want_square = _mm_set1_epi16(square);
  const __m128i mark = _mm_set1_epi16(captured_mark);
  const __m128i zero = _mm_setzero_si128();
  auto match = [&](__m128i lanes) {
    const __m128i on_square = _mm_cmpeq_epi16(_mm_srli_epi16(lanes, 8), want_square);
    const __m128i unmarked = _mm_cmpeq_epi16(_mm_and_si128(lanes, mark), zero);
    return _mm_and_si128(on_square, unmarked);
  };
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(match(low), match(high))));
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
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + 8));
  const __m128i want_square = _mm_set1_epi16(square);
  const __m128i want_type = _mm_set1_epi16(type);
  const __m128i type_mask = _mm_set1_epi16(type_bits);
  auto match = [&](__m128i lanes) {
    const __m128i on_square = _mm_cmpeq_epi16(_mm_srli_epi16(lanes, 8), want_square);
    const __m128i of_type = _mm_cmpeq_epi16(_mm_and_si128(lanes, type_mask), want_type);
    return _mm_andnot_si128(on_square, of_type);
  };
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(match(low), match(high))));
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
