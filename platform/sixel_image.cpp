/*
 * Turns a framebuffer of colour indices into a sixel string, and wraps that string with cursor
 * moves to place it on the screen. EncodeSixelImage goes over the image twice: first it collects
 * the colours of each six-row band, because the colour registers are written ahead of the pixel
 * data, then it writes the bands. The other functions scale or cut the picture and pass it on to
 * that encoder. An empty string stands for failure all the way up.
 */
#include "platform/sixel_image.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qx {

namespace {

// Pixel rows [top, bottom) of image.
Framebuffer RowsOf(const Framebuffer& image, int top, int bottom) {
  // Copies the rows, so the image passed in stays as it is; bottom must not exceed the image's
  // height.
  const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(top) * image.widthPx;
  const auto end = image.pixels.begin() + static_cast<std::ptrdiff_t>(bottom) * image.widthPx;
  return {image.widthPx, bottom - top, std::vector<std::uint8_t>(begin, end)};
}

}  // namespace

std::string EncodeSixelImage(const Framebuffer& image, int mode, std::optional<std::uint8_t> unsent) {
  if (image.Empty() || !image.Whole()) return "";
  const auto& colours = PaletteOfMode(mode);
  auto sent = [&](std::uint8_t index) { return index != kTransparentPixel && (!unsent || index != *unsent); };
  const int width = image.widthPx;
  // Rounds up, so a last band may be short: 350 rows make 355 / 6 = 59 bands, the last with 2
  // rows.
  const int bandCount = (image.heightPx + 5) / 6;

  // The colours each band sends, as a list of indices in ascending order.
  std::vector<std::vector<std::uint8_t>> bandColours(static_cast<std::size_t>(bandCount));
  std::array<bool, 256> used{};
  for (int band = 0; band < bandCount; ++band) {
    std::array<bool, 256> inBand{};
    const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(band) * 6 * width;
    // A short last band would otherwise run past the end of the pixels.
    const auto end = image.pixels.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(band + 1) * 6 * width,
                                                                    static_cast<std::ptrdiff_t>(image.pixels.size()));
    for (auto pixel = begin; pixel != end; ++pixel) inBand[*pixel] = true;
    for (int index = 0; index < 256; ++index) {
      if (!inBand[index] || !sent(static_cast<std::uint8_t>(index))) continue;
      bandColours[static_cast<std::size_t>(band)].push_back(static_cast<std::uint8_t>(index));
      used[index] = true;
    }
  }

  // Bits not set leave what the terminal shows (P2=1); the raster
  // attributes give the size, one pixel a pixel.
  std::string out = "\x1bP0;1q\"1;1;" + std::to_string(width) + ";" + std::to_string(image.heightPx);
  // Each colour in use gets the register of its index, in per cent.
  auto percent = [](std::uint8_t value) { return std::to_string((value * 100 + 127) / 255); };
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    // The register number is the whole index, but its colour comes from the low four bits: index
    // 18 is defined with colours[2]. Percentages round to the nearest, so 170 gives 17127 / 255 =
    // 67.
    const Rgb rgb = colours[index & 15];
    out += '#';
    out += std::to_string(index);
    out += ";2;";
    out += percent(rgb.r);
    out += ';';
    out += percent(rgb.g);
    out += ';';
    out += percent(rgb.b);
  }

  // The sixels of every colour of a band, each colour's row of sixels in a
  // slot of its own.
  std::array<int, 256> slotOf{};
  std::vector<std::uint8_t> bits;
  // The colour selected last stays selected across the graphics new line,
  // so a band that starts with it need not select it again.
  int selected = -1;
  for (int band = 0; band < bandCount; ++band) {
    const int top = band * 6;
    const int bandRows = std::min(6, image.heightPx - top);
    std::vector<std::uint8_t> order = bandColours[static_cast<std::size_t>(band)];
    // Written before the test for an empty band, so a band that sends nothing still moves the
    // following ones down to their place.
    if (band > 0) out += '-';
    if (order.empty()) continue;
    // Slots left over from earlier bands need no reset: each pixel that passes sent() has its
    // colour in this band's list, so its slot was written just now.
    for (std::size_t slot = 0; slot < order.size(); ++slot) slotOf[order[slot]] = static_cast<int>(slot);
    bits.assign(order.size() * static_cast<std::size_t>(width), 0);
    for (int dy = 0; dy < bandRows; ++dy) {
      const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(top + dy) * width;
      // The top row of a band is the lowest bit. A column with the colour in rows 0 and 2 holds 1
      // + 4 = 5, sent as '?' + 5 = 'D'.
      const auto bit = static_cast<std::uint8_t>(1 << dy);
      for (int x = 0; x < width; ++x) {
        if (!sent(row[x])) continue;
        bits[static_cast<std::size_t>(slotOf[row[x]]) * width + x] |= bit;
      }
    }
    // The colour still selected goes first; a colour the next band sends
    // goes last, to be still selected there.
    std::vector<std::uint8_t> passes = order;
    const auto carried = std::find(passes.begin(), passes.end(), selected);
    // Moves the carried colour to the front and keeps the order of the rest: 1, 4, 7 with 4
    // selected becomes 4, 1, 7.
    if (carried != passes.end()) std::rotate(passes.begin(), carried, carried + 1);
    if (band + 1 < bandCount && passes.size() > 1) {
      const auto& next = bandColours[static_cast<std::size_t>(band + 1)];
      // The search skips the first pass, so the carried colour is not moved away from the front.
      // If the next band sends 1, then 4, 1, 7 becomes 4, 7, 1.
      const auto kept = std::find_if(passes.begin() + 1, passes.end(), [&](std::uint8_t index) {
        return std::find(next.begin(), next.end(), index) != next.end();
      });
      if (kept != passes.end()) std::rotate(kept, kept + 1, passes.end());
    }
    bool firstPass = true;
    for (const std::uint8_t index : passes) {
      const std::uint8_t* sixels = bits.data() + static_cast<std::size_t>(slotOf[index]) * width;
      // The loop below needs no lower bound: a colour is in passes only if the band has a pixel of
      // it, so its row holds a sixel that is not zero.
      int last = width - 1;
      while (sixels[last] == 0) --last;
      // Returns to the left edge of the same band, so the next colour is laid over the columns
      // already sent.
      if (!firstPass) out += '$';
      firstPass = false;
      if (index != selected) {
        out += '#';
        out += std::to_string(index);
      }
      selected = index;
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last && sixels[x + run] == sixels[x]) ++run;
        const char ch = static_cast<char>('?' + sixels[x]);
        // A repeat costs at least three characters, so it saves from four on: "!4~" is shorter
        // than "~~~~", while "!3~" is no shorter than "~~~". Gaps inside the row are runs of '?'
        // and are shortened likewise.
        if (run > 3) {
          out += '!';
          out += std::to_string(run);
          out += ch;
        } else {
          out.append(static_cast<std::size_t>(run), ch);
        }
        x += run;
      }
    }
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeSixel(const Framebuffer& fb, int mode, PictureSize size) {
  if (fb.Empty() || !fb.Whole()) return "";
  // A size with either side at zero or below means the native size, which the next line encodes
  // without a scaling pass.
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  if (size == PictureSize{fb.widthPx, fb.heightPx}) return EncodeSixelImage(fb, mode);
  return EncodeSixelImage(ScaledPicture(fb, size), mode);
}

std::string SixelAt(int row, int col, const Framebuffer& image, int mode, std::optional<std::uint8_t> unsent) {
  const std::string sixel = EncodeSixelImage(image, mode, unsent);
  // Without this the cursor would be moved and hidden for an image that is not there.
  if (sixel.empty()) return "";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + sixel + "\x1b[?25l";
}

std::string SixelPictureAt(int row, int col, const Framebuffer& picture, int mode, int rows,
                           std::optional<std::uint8_t> unsent) {
  // More than kRows rows would make RowsOf read past the picture's end.
  if (picture.Empty() || !picture.Whole() || rows <= 0 || rows > kRows) return "";
  // Multiplying before dividing keeps the share exact where it can be: 24 rows of a picture 400
  // pixels high are 9600 / 25 = 384 pixel rows. A remainder is dropped.
  return SixelAt(row, col, RowsOf(picture, 0, picture.heightPx * rows / kRows), mode, unsent);
}

std::string SixelPicture(const Framebuffer& fb, int mode, PictureSize size) {
  // Tested before scaling, because ScaledPicture returns a zero-filled picture for an empty
  // framebuffer and that would be encoded as an image.
  if (fb.Empty() || !fb.Whole()) return "";
  if (size.widthPx <= 0 || size.heightPx <= 0) size = {fb.widthPx, fb.heightPx};
  return SixelPictureAt(1, 1, ScaledPicture(fb, size), mode, kRows);
}

}  // namespace qx
