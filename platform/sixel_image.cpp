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

// Nearest-neighbour enlargement: target pixel (x, y) shows source pixel
// (x * w / W, y * h / H); with W >= w and H >= h every source pixel shows.
std::vector<unsigned char> Enlarged(const Framebuffer& fb, PictureSize size) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size.widthPx) * size.heightPx);
  for (int y = 0; y < size.heightPx; ++y) {
    const int sourceY = static_cast<int>(static_cast<long>(y) * fb.heightPx / size.heightPx);
    for (int x = 0; x < size.widthPx; ++x) {
      const int sourceX = static_cast<int>(static_cast<long>(x) * fb.widthPx / size.widthPx);
      pixels[static_cast<std::size_t>(y) * size.widthPx + x] = fb.At(sourceX, sourceY);
    }
  }
  return pixels;
}

}  // namespace

PictureSize SizeOnCells(int widthPx, int heightPx, std::optional<CellSizePx> cellSize) {
  const PictureSize native{widthPx, heightPx};
  if (!cellSize) return native;
  const PictureSize cells{kCols * cellSize->widthPx, kRows * cellSize->heightPx};
  return cells.widthPx >= widthPx && cells.heightPx >= heightPx ? cells : native;
}

std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty()) return "";
  if (size.widthPx < fb.widthPx || size.heightPx < fb.heightPx) size = {fb.widthPx, fb.heightPx};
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
  std::vector<unsigned char> pixels = Enlarged(fb, size);
  const SIXELSTATUS status = sixel_encode(pixels.data(), size.widthPx, size.heightPx, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return "";
  return out;
}

std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size) {
  const std::string image = EncodeSixel(fb, mode, size);
  if (image.empty()) return "";
  return "\x1b[?80h\x1b[1;1H" + image + "\x1b[?80l";
}

}  // namespace qx
