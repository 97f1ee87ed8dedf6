#include "platform/sixel_image.h"

#include <sixel.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qx {

namespace {

int AppendSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return 0;
}

// libsixel opens the image with "ESC P q"; it goes out with P2=1 instead
// (bits that are not set leave what the terminal shows), and without a
// graphics newline at its end: that would move the terminal's cursor a
// band further down and can make it scroll.
std::string WithHeader(const std::string& sixel) {
  const std::size_t q = sixel.find('q');
  if (sixel.rfind("\x1bP", 0) != 0 || q == std::string::npos) return "";
  std::string out = "\x1bP0;1q" + sixel.substr(q + 1);
  const std::size_t end = out.rfind("\x1b\\");
  if (end != std::string::npos && end > 0 && out[end - 1] == '-') out.erase(end - 1, 1);
  return out;
}

// Pixel rows [top, bottom) of image.
Framebuffer RowsOf(const Framebuffer& image, int top, int bottom) {
  const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(top) * image.widthPx;
  const auto end = image.pixels.begin() + static_cast<std::ptrdiff_t>(bottom) * image.widthPx;
  return {image.widthPx, bottom - top, std::vector<std::uint8_t>(begin, end)};
}

}  // namespace

std::string EncodeSixelImage(const Framebuffer& image, int mode) {
  if (image.Empty() || !image.Whole()) return "";
  std::array<std::size_t, 256> count{};
  for (std::uint8_t pixel : image.pixels) ++count[pixel];
  const auto& colours = PaletteOfMode(mode);
  std::array<int, 256> entryOfIndex;
  entryOfIndex.fill(-1);
  std::vector<unsigned char> palette;
  int entries = 0;
  const auto addEntry = [&](int index) {
    entryOfIndex[index] = entries++;
    const Rgb rgb = colours[index & 15];
    palette.insert(palette.end(), {rgb.r, rgb.g, rgb.b});
  };
  for (int index = 0; index < 256; ++index) {
    if (count[index] > 0 && index != kTransparentPixel) addEntry(index);
  }
  // With two entries or fewer libsixel defines no colours at all and leaves
  // the terminal's own first colours in place: three entries at least.
  while (entries < 3) {
    ++entries;
    palette.insert(palette.end(), {0, 0, 0});
  }
  std::vector<unsigned char> pixels(image.pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<unsigned char>(std::max(0, entryOfIndex[image.pixels[i]]));
  }

  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, AppendSixel, &out, nullptr))) return "";
  if (SIXEL_FAILED(sixel_dither_new(&dither, entries, nullptr))) {
    sixel_output_unref(output);
    return "";
  }
  sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_SIZE);
  sixel_dither_set_palette(dither, palette.data());
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  const SIXELSTATUS status = sixel_encode(pixels.data(), image.widthPx, image.heightPx, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return "";
  return WithHeader(out);
}

std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty() || !fb.Whole()) return "";
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  if (size == PictureSize{fb.widthPx, fb.heightPx}) return EncodeSixelImage(fb, mode);
  return EncodeSixelImage(ScaledPicture(fb, size), mode);
}

std::string SixelAt(int row, int col, const Framebuffer& image, int mode) {
  const std::string sixel = EncodeSixelImage(image, mode);
  if (sixel.empty()) return "";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + sixel + "\x1b[?25l";
}

std::string SixelPictureAt(int row, int col, const Framebuffer& picture, int mode, int rows) {
  if (picture.Empty() || !picture.Whole() || rows <= 0 || rows > kRows) return "";
  return SixelAt(row, col, RowsOf(picture, 0, picture.heightPx / kRows * rows), mode);
}

std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty() || !fb.Whole()) return "";
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  return SixelPictureAt(1, 1, ScaledPicture(fb, size), mode, kRows);
}

}  // namespace qx
