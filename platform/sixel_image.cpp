#include "platform/sixel_image.h"

#include <sixel.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace qx {

namespace {

int AppendSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return 0;
}

// libsixel opens the image with "ESC P q"; the image goes out with the
// chosen P2 instead, and with kFilled colour register 0, which libsixel
// leaves out as the transparent colour, is defined ahead of the data.
std::string WithHeader(std::string sixel, SixelUnset unset, Rgb fill) {
  const std::size_t q = sixel.find('q');
  if (sixel.rfind("\x1bP", 0) != 0 || q == std::string::npos) return "";
  if (unset == SixelUnset::kTransparent) return "\x1bP0;1q" + sixel.substr(q + 1);
  // The raster attributes stay first: "1;1;width;height.
  std::size_t data = q + 1;
  if (data < sixel.size() && sixel[data] == '"') data = sixel.find_first_not_of("0123456789;", data + 1);
  if (data == std::string::npos) return "";
  const auto percent = [](std::uint8_t channel) { return std::to_string((channel * 100 + 127) / 255); };
  return "\x1bP0;0q" + sixel.substr(q + 1, data - q - 1) + "#0;2;" + percent(fill.r) + ";" + percent(fill.g) + ";" +
         percent(fill.b) + sixel.substr(data);
}

// Pixel rows [top, bottom) of image.
Framebuffer RowsOf(const Framebuffer& image, int top, int bottom) {
  const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(top) * image.widthPx;
  const auto end = image.pixels.begin() + static_cast<std::ptrdiff_t>(bottom) * image.widthPx;
  return {image.widthPx, bottom - top, std::vector<std::uint8_t>(begin, end)};
}

}  // namespace

std::string EncodeSixelImage(const Framebuffer& image, int mode, SixelUnset unset) {
  if (image.Empty() || !image.Whole()) return "";
  std::array<std::size_t, 256> count{};
  for (std::uint8_t pixel : image.pixels) ++count[pixel];
  // With kFilled the most frequent colour is register 0 and is not sent;
  // with kTransparent the transparent pixels are not sent. libsixel leaves
  // out its "transparent" palette entry, which is placed first.
  int leftOut = -1;
  if (unset == SixelUnset::kFilled) {
    leftOut = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  } else if (count[kTransparentPixel] > 0) {
    leftOut = kTransparentPixel;
  }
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
  if (leftOut >= 0) addEntry(leftOut);
  for (int index = 0; index < 256; ++index) {
    if (count[index] > 0 && index != leftOut && index != kTransparentPixel) addEntry(index);
  }
  // libsixel wants at least two palette entries.
  while (entries < 2) {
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
  if (leftOut >= 0) sixel_dither_set_transparent(dither, 0);
  const SIXELSTATUS status = sixel_encode(pixels.data(), image.widthPx, image.heightPx, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) return "";
  const Rgb fill = leftOut >= 0 && leftOut != kTransparentPixel ? colours[leftOut & 15] : Rgb{};
  return WithHeader(std::move(out), unset, fill);
}

std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty() || !fb.Whole()) return "";
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  if (size == PictureSize{fb.widthPx, fb.heightPx}) return EncodeSixelImage(fb, mode, SixelUnset::kFilled);
  return EncodeSixelImage(ScaledPicture(fb, size), mode, SixelUnset::kFilled);
}

std::string SixelAt(int row, int col, const Framebuffer& image, int mode, SixelUnset unset) {
  const std::string sixel = EncodeSixelImage(image, mode, unset);
  if (sixel.empty()) return "";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + sixel + "\x1b[?25l";
}

SixelBottomImage SixelBottomOf(int cellHeightPx, bool atTerminalBottom) {
  if (!atTerminalBottom) {
    const int rows = 6 / std::gcd(cellHeightPx, 6);
    return {rows, rows * cellHeightPx};
  }
  SixelBottomImage best{1, 0};
  for (int rows = 1; rows <= 6; ++rows) {
    const int heightPx = (rows * cellHeightPx - 1) / 6 * 6;
    if (rows * cellHeightPx - heightPx < best.rows * cellHeightPx - best.heightPx) best = {rows, heightPx};
  }
  return best;
}

std::string SixelPictureAt(int row, int col, const Framebuffer& picture, int mode, int cellHeightPx,
                           bool atTerminalBottom) {
  if (picture.Empty() || !picture.Whole() || cellHeightPx <= 0) return "";
  const SixelBottomImage bottom = SixelBottomOf(cellHeightPx, atTerminalBottom);
  const int topRows = kRows - bottom.rows;
  const int bottomTopPx = topRows * cellHeightPx;
  std::string out;
  if (topRows > 0) {
    const std::string top = SixelAt(row, col, RowsOf(picture, 0, bottomTopPx), mode, SixelUnset::kFilled);
    if (top.empty()) return "";
    out += top;
  }
  if (bottom.heightPx > 0) {
    const std::string lower = SixelAt(row + topRows, col, RowsOf(picture, bottomTopPx, bottomTopPx + bottom.heightPx),
                                      mode, SixelUnset::kFilled);
    if (lower.empty()) return "";
    out += lower;
  }
  return out;
}

std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty() || !fb.Whole()) return "";
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  return SixelPictureAt(1, 1, ScaledPicture(fb, size), mode, size.heightPx / kRows, true);
}

}  // namespace qx
