// The graphics screen fitted to the terminal's character cells: the 80x25
// cells of the screen take exactly the 80x25 cells of the terminal, whatever
// their size in pixels, as the picture did on the PC's monitor.
//
// Each axis is scaled on its own. A target pixel covers the source pixels
// from t * n / N up to (t + 1) * n / N (at least one), where n is the source
// size and N the target size. Enlarging, that is one source pixel: nearest
// neighbour, and every source pixel shows. Shrinking, the target pixel takes
// the colour most of the covered non-background pixels have (ties to the
// higher colour index), and the background only when all covered pixels are
// background, so a one-pixel line never vanishes.
//
// Because the target is exactly 80 cells of cellW pixels, the pixels of
// terminal cell (row, col) come from screen cell (row, col) alone: a cell
// can be scaled, and sent, on its own.
#pragma once

#include <optional>

#include "platform/terminal_query.h"
#include "services/screen_model.h"

namespace qx {

// The size in pixels of the picture as it is sent.
struct PictureSize {
  int widthPx = 0;
  int heightPx = 0;
  bool operator==(const PictureSize&) const = default;
};

// The cell size kept within 4x6 to 64x128 pixels, so that no answer of the
// terminal can make a picture of gigabytes.
CellSizePx SaneCellSize(CellSizePx cellSize);

// 80 * cell width by 25 * cell height; the native size when the cell size is
// unknown.
PictureSize SizeOnCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize);

// The rectangle of widthPx x heightPx pixels at (x0, y0) of the framebuffer
// scaled to size (the rectangle lies within size).
Framebuffer ScaledRegion(const Framebuffer& fb, PictureSize size, int x0, int y0, int widthPx, int heightPx);

// The whole framebuffer scaled to size.
Framebuffer ScaledPicture(const Framebuffer& fb, PictureSize size);

}  // namespace qx
