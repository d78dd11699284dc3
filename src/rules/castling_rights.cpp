// The castling rights a game still holds, updated from each played move's
// squares: a king or rook leaving its home square, or a piece arriving
// there (a rook captured at home), ends the rights it carried.
#include "rules/chess_rules.h"

#include <array>

namespace {

// By square: the rights that survive a move from or to it.
constexpr std::array<uint8_t, 64> make_rights_kept() {
  std::array<uint8_t, 64> kept{};
  kept.fill(0x0F);
  kept[32] = static_cast<uint8_t>(~(castle_white_short | castle_white_long) & 0x0F);  // e1
  kept[39] = static_cast<uint8_t>(~(castle_black_short | castle_black_long) & 0x0F);  // e8
  kept[56] = static_cast<uint8_t>(~castle_white_short & 0x0F);                        // h1
  kept[0] = static_cast<uint8_t>(~castle_white_long & 0x0F);                          // a1
  kept[63] = static_cast<uint8_t>(~castle_black_short & 0x0F);                        // h8
  kept[7] = static_cast<uint8_t>(~castle_black_long & 0x0F);                          // a8
  return kept;
}
constexpr std::array<uint8_t, 64> rights_kept = make_rights_kept();

}  // namespace

void update_castling_rights(CastlingRights& rights, const Move& move) {
  rights.bits &= rights_kept[move.from & 63] & rights_kept[move.to & 63];
}
