// The colours of the screens as the tests expect them, written out here
// and not taken from the program: the sixteen colours of the text screen
// and of modes 8 and 9, and the two of mode 2.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "services/screen_model.h"

namespace qx::test {

inline constexpr std::array<Rgb, 16> kSixteenColours = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};
inline constexpr std::array<Rgb, 2> kTwoColours = {{{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}}};

// The colours a screen of mode shows (0 for the text screen).
inline std::span<const Rgb> ColoursOfMode(int mode) {
  if (mode == 2) return kTwoColours;
  return kSixteenColours;
}

inline bool SameColour(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace qx::test
