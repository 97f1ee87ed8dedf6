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

// The data without the pixels of colour register 0. Each "#0" and the
// sixels after it go; where more colours follow on the same pass, an empty
// run of the same width keeps their columns, and a pass of register 0
// alone goes with its carriage return "$". libsixel's own transparent colour is not
// used for this: it drops pixels next to the transparent ones.
std::string WithoutRegisterZero(const std::string& sixel, std::size_t dataStart) {
  std::string out = sixel.substr(0, dataStart);
  std::size_t at = dataStart;
  while (at < sixel.size()) {
    const std::size_t mark = sixel.find("#0", at);
    if (mark == std::string::npos || mark + 2 >= sixel.size()) break;
    if (sixel[mark + 2] == ';' || (sixel[mark + 2] >= '0' && sixel[mark + 2] <= '9')) {
      out.append(sixel, at, mark + 2 - at);
      at = mark + 2;
      continue;
    }
    out.append(sixel, at, mark - at);
    long widthPx = 0;
    std::size_t end = mark + 2;
    while (end < sixel.size()) {
      const char c = sixel[end];
      if (c == '!') {
        const std::size_t digits = sixel.find_first_not_of("0123456789", end + 1);
        if (digits == std::string::npos) break;
        widthPx += std::stol(sixel.substr(end + 1, digits - end - 1));
        end = digits + 1;
      } else if (c >= '?' && c <= '~') {
        ++widthPx;
        ++end;
      } else {
        break;
      }
    }
    if (end < sixel.size() && sixel[end] == '#') {
      out += widthPx > 3 ? "!" + std::to_string(widthPx) + "?" : std::string(static_cast<std::size_t>(widthPx), '?');
    } else if (end < sixel.size() && sixel[end] == '$' &&
               (out.size() == dataStart || out.back() == '$' || out.back() == '-')) {
      ++end;  // a pass of register 0 alone
    }
    at = end;
  }
  if (at < sixel.size()) out.append(sixel, at, std::string::npos);
  return out;
}

// libsixel opens the image with "ESC P q"; the image goes out with the
// chosen P2 instead (colour register 0 the left-out colour), without the
// pixels of register 0.
std::string WithHeader(const std::string& sixel, SixelUnset unset) {
  const std::size_t q = sixel.find('q');
  if (sixel.rfind("\x1bP", 0) != 0 || q == std::string::npos) return "";
  // Raster attributes and colour definitions come before the first sixel.
  std::size_t data = q + 1;
  while (data < sixel.size() && (sixel[data] == '"' || sixel[data] == '#')) {
    const std::size_t next = sixel.find_first_not_of("0123456789;", data + 1);
    if (next == std::string::npos) return "";
    if (sixel[data] == '#' && sixel.find(';', data) > next) break;  // a colour in use, not a definition
    data = next;
  }
  if (unset == SixelUnset::kTransparent) return "\x1bP0;1q" + sixel.substr(q + 1);
  return "\x1bP0;0q" + WithoutRegisterZero(sixel, data).substr(q + 1);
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
  // with kTransparent the transparent pixels are register 0, not sent.
  // Every colour is sent: leaving the most frequent one to the terminal's
  // fill (kFilled) did not decode back to the picture and is not used yet.
  (void)unset;
  const int leftOut = -1;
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
  return WithHeader(out, SixelUnset::kTransparent);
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
