// A graphics screen as a sixel image, encoded by libsixel from the indexed
// pixels with the mode's own palette, so every colour is the mode's colour
// and no pixel is dithered away.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal_query.h"
#include "services/screen_model.h"

namespace qx {

// Whole-number enlargement of each axis.
struct PixelScale {
  int x = 1;
  int y = 1;
  bool operator==(const PixelScale&) const = default;
};

// The largest whole factors by which a widthPx x heightPx picture still fits
// the 80x25 character cells: each axis on its own, so the picture covers the
// text area as the graphics screen once covered the same monitor as the
// text screen, and whole factors keep every pixel crisp. Native size (1x1)
// when the cell size is unknown or the area is smaller than the picture.
PixelScale ScaleToCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize);

// The sixel data (DCS ... ST) of the framebuffer enlarged by scale; empty
// when libsixel fails.
std::string EncodeSixel(const Framebuffer& fb, int mode, PixelScale scale);

// The bytes that put the image at the top left corner: sixel display mode
// on (so the terminal does not scroll under a tall image), home, the image,
// sixel display mode off.
std::string SixelPicture(const Framebuffer& fb, int mode, PixelScale scale);

}  // namespace qx
