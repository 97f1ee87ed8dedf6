#include "platform/sixel_image.h"

#include <sixel.h>

#include <algorithm>
#include <vector>

namespace qx {

namespace {

int AppendSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return 0;
}

std::vector<unsigned char> Enlarged(const Framebuffer& fb, PixelScale scale) {
  const int width = fb.widthPx * scale.x;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * fb.heightPx * scale.y);
  for (int y = 0; y < fb.heightPx; ++y) {
    unsigned char* row = &pixels[static_cast<std::size_t>(y) * scale.y * width];
    for (int x = 0; x < fb.widthPx; ++x) {
      std::fill_n(row + static_cast<std::size_t>(x) * scale.x, scale.x, fb.At(x, y));
    }
    for (int copy = 1; copy < scale.y; ++copy) std::copy_n(row, width, row + static_cast<std::size_t>(copy) * width);
  }
  return pixels;
}

}  // namespace

PixelScale ScaleToCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize) {
  if (!cellSize || widthPx <= 0 || heightPx <= 0) return {};
  return {std::max(1, kCols * cellSize->widthPx / widthPx), std::max(1, kRows * cellSize->heightPx / heightPx)};
}

std::string EncodeSixel(const Framebuffer& fb, int mode, PixelScale scale) {
  if (fb.Empty()) return "";
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, AppendSixel, &out, nullptr))) return "";
  if (SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
    sixel_output_unref(output);
    return "";
  }
  unsigned char palette[16 * 3];
  const auto& colours = PaletteOfMode(mode);
  for (int i = 0; i < 16; ++i) {
    palette[i * 3] = colours[i].r;
    palette[i * 3 + 1] = colours[i].g;
    palette[i * 3 + 2] = colours[i].b;
  }
  sixel_dither_set_palette(dither, palette);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  std::vector<unsigned char> pixels = Enlarged(fb, scale);
  const SIXELSTATUS status =
      sixel_encode(pixels.data(), fb.widthPx * scale.x, fb.heightPx * scale.y, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return "";
  return out;
}

std::string SixelPicture(const Framebuffer& fb, int mode, PixelScale scale) {
  const std::string image = EncodeSixel(fb, mode, scale);
  if (image.empty()) return "";
  return "\x1b[?80h\x1b[1;1H" + image + "\x1b[?80l";
}

}  // namespace qx
