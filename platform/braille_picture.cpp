#include "platform/braille_picture.h"

#include "platform/code_page.h"

namespace qx {

namespace {

constexpr int kCellWidthPx = 8;

// Bit of the braille dot in dot column dx (0, 1) and dot row dy (0-3).
constexpr std::uint8_t kDotBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

}  // namespace

BrailleDots DotsOfCell(const Framebuffer& fb, int cellHeightPx, int row, int col) {
  BrailleDots dots;
  std::array<int, 256> count{};
  const int x0 = (col - 1) * kCellWidthPx;
  const int y0 = (row - 1) * cellHeightPx;
  for (int dy = 0; dy < 4; ++dy) {
    // Four dot rows over the cell height: 2 pixels each for 8, 3 or 4 for 14.
    const int top = y0 + dy * cellHeightPx / 4;
    const int bottom = y0 + (dy + 1) * cellHeightPx / 4;
    for (int y = top; y < bottom && y < fb.heightPx; ++y) {
      for (int x = x0; x < x0 + kCellWidthPx && x < fb.widthPx; ++x) {
        const std::uint8_t pixel = fb.At(x, y);
        if (pixel == 0) continue;
        dots.bits |= kDotBit[(x - x0) / 4][dy];
        ++count[pixel];
      }
    }
  }
  for (int colour = 255; colour >= 1; --colour) {
    if (count[colour] > count[dots.colour]) dots.colour = static_cast<std::uint8_t>(colour);
  }
  return dots;
}

std::uint8_t TextColourOfIndex(int mode, std::uint8_t colour) {
  if (mode == 2) return colour == 0 ? 0 : 15;
  return static_cast<std::uint8_t>(colour & 15);
}

std::array<PictureCell, kRows * kCols> BraillePicture(const ScreenModel& model) {
  std::array<PictureCell, kRows * kCols> picture{};
  const bool hasPixels = !model.framebuffer.Empty();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      PictureCell& out = picture[static_cast<std::size_t>(row - 1) * kCols + (col - 1)];
      const Cell& cell = model.At(row, col);
      if (cell.written && cell.ch != ' ') {
        out = {UnicodeOfPcCharacter(static_cast<unsigned char>(cell.ch)), cell.fg,
               static_cast<std::uint8_t>(cell.bg & 7), true};
        continue;
      }
      if (!hasPixels) continue;
      const BrailleDots dots = DotsOfCell(model.framebuffer, model.CellHeightPx(), row, col);
      if (dots.bits == 0) continue;
      out.ch = U'\u2800' + dots.bits;
      out.fg = TextColourOfIndex(model.mode, dots.colour);
      out.bg = 0;
    }
  }
  return picture;
}

}  // namespace qx
