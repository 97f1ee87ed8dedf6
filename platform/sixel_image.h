// A graphics screen as a sixel image, encoded by libsixel from the indexed
// pixels with the mode's own palette, so every colour is the mode's colour
// and no pixel is dithered away.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal_query.h"
#include "services/screen_model.h"

namespace qx {

// The size in pixels of the picture as it is sent.
struct PictureSize {
  int widthPx = 0;
  int heightPx = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size that covers the 80x25 character cells, so the graphics screen
// takes the place of the text screen as it did on the PC's monitor, its
// text rows on the terminal's rows. The picture is only ever enlarged (each
// pixel becomes one or more), so no one-pixel line can vanish; native size
// when the cell size is unknown or the cells are smaller than the picture.
PictureSize SizeOnCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize);

// The sixel data (DCS ... ST) of the framebuffer enlarged to size (native
// size for a size of 0x0); empty when libsixel fails.
std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size = {});

// The bytes that put the image at the top left corner: sixel display mode
// on (so the terminal does not scroll under a tall image), home, the image,
// sixel display mode off.
std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size = {});

}  // namespace qx
