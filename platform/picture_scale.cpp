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

std::vector<Span> SpansOfAxis(int sourcePx, int targetPx, int from, int count) {
  std::vector<Span> spans(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const long long t = from + i;
    const int first = static_cast<int>(t * sourcePx / targetPx);
    const int last = static_cast<int>((t + 1) * sourcePx / targetPx);
    spans[i] = {first, std::max(first + 1, last)};
  }
  return spans;
}

}  // namespace

CellSizePx SaneCellSize(CellSizePx cellSize) {
  return {std::clamp(cellSize.widthPx, kSmallestCell.widthPx, kLargestCell.widthPx),
          std::clamp(cellSize.heightPx, kSmallestCell.heightPx, kLargestCell.heightPx)};
}

PictureSize SizeOnCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize) {
  if (!cellSize) return {widthPx, heightPx};
  const CellSizePx cell = SaneCellSize(*cellSize);
  return {kCols * cell.widthPx, kRows * cell.heightPx};
}

Framebuffer ScaledRegion(const Framebuffer& fb, PictureSize size, int x0, int y0, int widthPx, int heightPx) {
  Framebuffer out{widthPx, heightPx, std::vector<std::uint8_t>(static_cast<std::size_t>(widthPx) * heightPx, 0)};
  if (fb.Empty() || widthPx <= 0 || heightPx <= 0) return out;
  const std::vector<Span> columns = SpansOfAxis(fb.widthPx, size.widthPx, x0, widthPx);
  const std::vector<Span> rows = SpansOfAxis(fb.heightPx, size.heightPx, y0, heightPx);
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
            if (seen > count[colour] || (seen == count[colour] && pixel > colour)) colour = pixel;
          }
        }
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
