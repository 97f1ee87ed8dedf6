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

// The cell size kept within 4x6 to 64x128 pixels, so that no answer of the
// terminal can make a picture of gigabytes.
CellSizePx SaneCellSize(CellSizePx cellSize);

// 80 * cell width by 25 * cell height; the native size when the cell size is
// unknown.
PictureSize SizeOnCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize);

// Where a picture goes on the terminal's 80x25 cells, and its size.
struct PictureFit {
  PictureSize size;    // the picture as it is sent
  int offsetCols = 0;  // whole cells from the 80x25 area's left edge to the picture's
  int offsetRows = 0;  // whole cells from the area's top edge to the picture's
  bool operator==(const PictureFit&) const = default;
};

// The picture of a framebuffer of the mode's own size on cells of
// cellSize. It takes the 80x25 cells (SizeOnCells) whenever the terminal's
// limit allows, or knows none. Where that is larger than the limit, the
// picture is the largest of the same shape within it, centred in the area
// to the nearest cell; where even the mode's own size exceeds the limit,
// there is no picture (none): characters show the screen instead.
std::optional<PictureFit> FitPicture(PictureSize native, std::optional<CellSizePx> cellSize,
                                     std::optional<PictureSize> limit);

// A range [first, last) of pixels along one axis.
struct PixelRange {
  int first = 0;
  int last = 0;
  bool operator==(const PixelRange&) const = default;
};

// Along one axis scaled from sourcePx to targetPx pixels: the target
// pixels whose colour comes from the source pixels in `changed`, widened to
// whole cells of cellPx pixels counted from the target's first pixel, and
// cut at endPx. What a change of those source pixels makes the terminal
// redraw, in pieces it can place at a cell.
PixelRange TargetCellsOf(int sourcePx, int targetPx, PixelRange changed, int cellPx, int endPx);

// The rectangle of widthPx x heightPx pixels at (x0, y0) of the framebuffer
// scaled to size (the rectangle lies within size).
Framebuffer ScaledRegion(const Framebuffer& fb, PictureSize size, int x0, int y0, int widthPx, int heightPx);

// The whole framebuffer scaled to size.
Framebuffer ScaledPicture(const Framebuffer& fb, PictureSize size);

}  // namespace qx
