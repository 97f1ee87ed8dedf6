// The bitmap console fonts text is drawn with on the graphics screens: 8
// pixels wide, 8 rows per glyph in modes 2 and 8 and 14 rows in mode 9. The
// glyph bytes are embedded at build time from PSF1 console fonts; glyph
// number = character code (ASCII for 32-126). In every byte the most
// significant bit is the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qx {

// 256 glyphs of 8 and of 14 bytes, one byte per pixel row, top row first.
extern const std::array<std::uint8_t, 256 * 8> kConsoleGlyphs8;
extern const std::array<std::uint8_t, 256 * 14> kConsoleGlyphs14;
// The font files the glyphs were taken from.
extern const char* const kConsoleFontFile8;
extern const char* const kConsoleFontFile14;

// The rows of the glyph of code in the font of cellHeightPx (8 or 14) rows.
inline std::span<const std::uint8_t> ConsoleGlyph(int cellHeightPx, unsigned char code) {
  if (cellHeightPx == 14) return std::span<const std::uint8_t>(kConsoleGlyphs14).subspan(code * 14u, 14);
  return std::span<const std::uint8_t>(kConsoleGlyphs8).subspan(code * 8u, 8);
}

}  // namespace qx
