#include "platform/sixel_image.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qx {

namespace {

// Pixel rows [top, bottom) of image.
Framebuffer RowsOf(const Framebuffer& image, int top, int bottom) {
  const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(top) * image.widthPx;
  const auto end = image.pixels.begin() + static_cast<std::ptrdiff_t>(bottom) * image.widthPx;
  return {image.widthPx, bottom - top, std::vector<std::uint8_t>(begin, end)};
}

}  // namespace

std::string EncodeSixelImage(const Framebuffer& image, int mode, std::optional<std::uint8_t> unsent) {
  if (image.Empty() || !image.Whole()) return "";
  const auto& colours = PaletteOfMode(mode);
  auto sent = [&](std::uint8_t index) { return index != kTransparentPixel && (!unsent || index != *unsent); };
  std::array<bool, 256> used{};
  for (std::uint8_t pixel : image.pixels) used[pixel] = sent(pixel);

  // Bits not set leave what the terminal shows (P2=1); the raster
  // attributes give the size, one pixel a pixel.
  std::string out = "\x1bP0;1q\"1;1;" + std::to_string(image.widthPx) + ";" + std::to_string(image.heightPx);
  // Each colour in use gets the register of its index, in per cent.
  auto percent = [](std::uint8_t value) { return std::to_string((value * 100 + 127) / 255); };
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    const Rgb rgb = colours[index & 15];
    out += "#" + std::to_string(index) + ";2;" + percent(rgb.r) + ";" + percent(rgb.g) + ";" + percent(rgb.b);
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(image.widthPx));
  for (int top = 0; top < image.heightPx; top += 6) {
    const int bandRows = std::min(6, image.heightPx - top);
    if (top > 0) out += '-';
    bool firstPass = true;
    for (int index = 0; index < 256; ++index) {
      if (!used[index]) continue;
      // The sixels of this colour across the band, up to its last one.
      int last = -1;
      for (int x = 0; x < image.widthPx; ++x) {
        std::uint8_t sixel = 0;
        for (int dy = 0; dy < bandRows; ++dy) {
          if (image.At(x, top + dy) == index) sixel |= static_cast<std::uint8_t>(1 << dy);
        }
        bits[static_cast<std::size_t>(x)] = sixel;
        if (sixel != 0) last = x;
      }
      if (last < 0) continue;
      if (!firstPass) out += '$';
      firstPass = false;
      out += "#" + std::to_string(index);
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last && bits[static_cast<std::size_t>(x + run)] == bits[static_cast<std::size_t>(x)]) ++run;
        const char ch = static_cast<char>('?' + bits[static_cast<std::size_t>(x)]);
        out += run > 3 ? "!" + std::to_string(run) + ch : std::string(static_cast<std::size_t>(run), ch);
        x += run;
      }
    }
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty() || !fb.Whole()) return "";
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  if (size == PictureSize{fb.widthPx, fb.heightPx}) return EncodeSixelImage(fb, mode);
  return EncodeSixelImage(ScaledPicture(fb, size), mode);
}

std::string SixelAt(int row, int col, const Framebuffer& image, int mode, std::optional<std::uint8_t> unsent) {
  const std::string sixel = EncodeSixelImage(image, mode, unsent);
  if (sixel.empty()) return "";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + sixel + "\x1b[?25l";
}

std::string SixelPictureAt(int row, int col, const Framebuffer& picture, int mode, int rows,
                           std::optional<std::uint8_t> unsent) {
  if (picture.Empty() || !picture.Whole() || rows <= 0 || rows > kRows) return "";
  return SixelAt(row, col, RowsOf(picture, 0, picture.heightPx * rows / kRows), mode, unsent);
}

std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty() || !fb.Whole()) return "";
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  return SixelPictureAt(1, 1, ScaledPicture(fb, size), mode, kRows);
}

}  // namespace qx
