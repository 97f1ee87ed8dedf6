/*
 * Scales a framebuffer of colour indices to the terminal's cells and works out which target pixels
 * a change touches. SpanOf is the one mapping from target to source pixels: ScaledRegion reads
 * colours through it and TargetCellsOf searches it, so a redraw range agrees with the pixels drawn
 * there. FitPicture settles the size first, from SizeOnCells and the terminal's limit, and that
 * size is what the scaling functions take. Nothing is kept between calls.
 */
#include "platform/picture_scale.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace qx {

namespace {

constexpr CellSizePx kSmallestCell{4, 6};
constexpr CellSizePx kLargestCell{64, 128};

// The source pixels [first, last) that target pixel t covers.
struct Span {
  int first;
  int last;
};

// The 64-bit t keeps the products from overflowing int. Shrinking 640 to 400, t = 1 gives [1, 3),
// and t = 2 starts at 3, so no source pixel is skipped. Enlarging 320 to 640, t = 0 would give the
// empty [0, 0), which the max turns into [0, 1). targetPx must not be zero.
Span SpanOf(long long t, int sourcePx, int targetPx) {
  const int first = static_cast<int>(t * sourcePx / targetPx);
  const int last = static_cast<int>((t + 1) * sourcePx / targetPx);
  return {first, std::max(first + 1, last)};
}

std::vector<Span> SpansOfAxis(int sourcePx, int targetPx, int from, int count) {
  std::vector<Span> spans(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) spans[i] = SpanOf(from + i, sourcePx, targetPx);
  return spans;
}

// The whole cells of cellPx between a picture of picturePx and the area of
// areaPx it is centred in, rounded to the nearest and within the area.
int CentringCells(int areaPx, int picturePx, int cellPx) {
  // Half the slack is rounded by adding one cell before dividing by two: 30 pixels of slack and
  // cells of 10 give 40 / 20 = 2 cells before the picture, leaving one after it.
  const int slackPx = areaPx - picturePx;
  return std::min((slackPx + cellPx) / (2 * cellPx), slackPx / cellPx);
}

}  // namespace

CellSizePx SaneCellSize(CellSizePx cellSize) {
  // Each axis is clamped on its own, so zero or negative sizes are raised too: 0x200 becomes
  // 4x128.
  return {std::clamp(cellSize.widthPx, kSmallestCell.widthPx, kLargestCell.widthPx),
          std::clamp(cellSize.heightPx, kSmallestCell.heightPx, kLargestCell.heightPx)};
}

PictureSize SizeOnCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize) {
  if (!cellSize) return {widthPx, heightPx};
  const CellSizePx cell = SaneCellSize(*cellSize);
  return {kCols * cell.widthPx, kRows * cell.heightPx};
}

std::optional<PictureFit> FitPicture(PictureSize native, std::optional<CellSizePx> cellSize,
                                     std::optional<PictureSize> limit) {
  const PictureSize area = SizeOnCells(native.widthPx, native.heightPx, cellSize);
  // Reads limit without a test, so it may be called only once limit is known to be set; the order
  // of the condition below sees to that.
  auto within = [&](PictureSize size) { return size.widthPx <= limit->widthPx && size.heightPx <= limit->heightPx; };
  if (!limit || within(area)) return PictureFit{area, 0, 0};
  if (!within(native)) return std::nullopt;
  // The axis that the limit binds more keeps its limit, the other its share.
  PictureSize size;
  // Compares limit / area of both axes by cross-multiplying, which avoids fractions. For an area
  // of 1600x800 and a limit of 1000x1000, 800000 <= 1600000, so the width binds and the size is
  // 1000x500.
  if (static_cast<long long>(limit->widthPx) * area.heightPx <=
      static_cast<long long>(limit->heightPx) * area.widthPx) {
    size = {limit->widthPx, static_cast<int>(static_cast<long long>(area.heightPx) * limit->widthPx / area.widthPx)};
  } else {
    size = {static_cast<int>(static_cast<long long>(area.widthPx) * limit->heightPx / area.heightPx), limit->heightPx};
  }
  const CellSizePx cell =
      cellSize ? SaneCellSize(*cellSize) : CellSizePx{native.widthPx / kCols, native.heightPx / kRows};
  return PictureFit{size, CentringCells(area.widthPx, size.widthPx, cell.widthPx),
                    CentringCells(area.heightPx, size.heightPx, cell.heightPx)};
}

PixelRange TargetCellsOf(int sourcePx, int targetPx, PixelRange changed, int cellPx, int endPx) {
  // The target pixels whose span meets the changed pixels: spans only grow
  // along the axis, so they are one run.
  int first = -1;
  // With 320 pixels scaled to 640, a change of [10, 11) meets targets 20 and 21, so the run is
  // [20, 22); cells of 8 pixels widen it to [16, 24).
  int last = -1;
  for (int t = 0; t < targetPx; ++t) {
    const Span span = SpanOf(t, sourcePx, targetPx);
    if (span.first >= changed.last) break;
    if (span.last <= changed.first) continue;
    if (first < 0) first = t;
    last = t + 1;
  }
  // No span meets the change, as when it starts at or past sourcePx.
  if (first < 0) return {};
  first = first / cellPx * cellPx;
  last = std::min((last + cellPx - 1) / cellPx * cellPx, endPx);
  // The cut at endPx can leave nothing: [16, 24) with endPx 16 is empty.
  if (last <= first) return {};
  return {first, last};
}

Framebuffer ScaledRegion(const Framebuffer& fb, PictureSize size, int x0, int y0, int widthPx, int heightPx) {
  Framebuffer out{widthPx, heightPx, std::vector<std::uint8_t>(static_cast<std::size_t>(widthPx) * heightPx, 0)};
  if (fb.Empty() || widthPx <= 0 || heightPx <= 0) return out;
  // Starting at x0 and y0 of the full target makes a region's pixels equal to those of the whole
  // picture at the same place.
  const std::vector<Span> columns = SpansOfAxis(fb.widthPx, size.widthPx, x0, widthPx);
  const std::vector<Span> rows = SpansOfAxis(fb.heightPx, size.heightPx, y0, heightPx);
  // All zero before each target pixel is voted on; the vote relies on it.
  std::array<int, 256> count{};
  for (int y = 0; y < heightPx; ++y) {
    for (int x = 0; x < widthPx; ++x) {
      const Span across = columns[x];
      const Span down = rows[y];
      std::uint8_t colour = 0;
      if (across.last - across.first == 1 && down.last - down.first == 1) {
        colour = fb.At(across.first, down.first);
      } else {
        for (int sy = down.first; sy < down.last; ++sy) {
          for (int sx = across.first; sx < across.last; ++sx) {
            const std::uint8_t pixel = fb.At(sx, sy);
            if (pixel == 0) continue;
            const int seen = ++count[pixel];
            // Colour 0 is never counted, so the first other pixel always beats it. Covered pixels
            // 2, 2, 7, 7 elect 2 first, then 7 when its count also reaches 2.
            if (seen > count[colour] || (seen == count[colour] && pixel > colour)) colour = pixel;
          }
        }
        // Clears just the entries this vote touched, which for small spans is far less work than
        // resetting all 256.
        for (int sy = down.first; sy < down.last; ++sy) {
          for (int sx = across.first; sx < across.last; ++sx) count[fb.At(sx, sy)] = 0;
        }
      }
      out.At(x, y) = colour;
    }
  }
  return out;
}

Framebuffer ScaledPicture(const Framebuffer& fb, PictureSize size) {
  return ScaledRegion(fb, size, 0, 0, size.widthPx, size.heightPx);
}

}  // namespace qx
