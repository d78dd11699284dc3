// By square: its name, "a1" to "h8", ready to copy as two bytes.
#pragma once

#include <array>

struct SquareName {
  char text[2];
};
constexpr std::array<SquareName, 64> make_square_names() {
  std::array<SquareName, 64> names{};
  for (unsigned square = 0; square < 64; ++square) {
    names[square] = {{static_cast<char>('a' + square / 8), static_cast<char>('1' + square % 8)}};
  }
  return names;
}
inline constexpr std::array<SquareName, 64> square_names = make_square_names();
