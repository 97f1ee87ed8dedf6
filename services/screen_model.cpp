/*
 * Reads the character grid back as text, answers for each mode its size, pixel shape and colours,
 * and breaks sentences into description lines. Every function works only from its arguments and
 * fixed tables, and nothing here changes a ScreenModel. The mode functions build on one another:
 * ImageOfFramebuffer joins a framebuffer's own size and pixels with the palette of its mode, cut
 * to the colours that mode has.
 */
#include "services/screen_model.h"

namespace qx {

std::string ScreenModel::RowText(int row) const { return TextAt(row, 1, kCols); }

// Stops at column 80 instead of running on into the next row, so the result can be shorter than
// length: ten characters from column 78 give three. The row and the starting column are not
// checked and must lie on the grid.
std::string ScreenModel::TextAt(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length && c <= kCols; ++c) text += At(row, c).ch;
  return text;
}

std::string ScreenModel::ToString() const {
  std::string all;
  for (int row = 1; row <= kRows; ++row) {
    std::string line = RowText(row);
    // On a row of blanks nothing is found, and npos + 1 wraps round to 0, so the whole line is
    // erased and only its newline is kept.
    line.erase(line.find_last_not_of(' ') + 1);
    all += line;
    all += '\n';
  }
  return all;
}

ModeSize SizeOfMode(int mode) {
  switch (mode) {
    case 2:
    case 8:
      return {640, 200};
    case 9:
      return {640, 350};
    default:
      return {0, 0};
  }
}

PixelAspect PixelAspectOfMode(int mode) {
  // 640 pixels span 4 units across and 200 or 350 pixels 3 units down:
  // 160 and 66.7 per unit (12:5), or 160 and 116.7 per unit (48:35).
  if (mode == 2 || mode == 8) return {12, 5};
  return {48, 35};
}

const std::array<Rgb, 16>& PaletteOfMode(int mode) {
  static const std::array<Rgb, 16> cga = {{{0x00, 0x00, 0x00},
                                           {0x00, 0x00, 0xAA},
                                           {0x00, 0xAA, 0x00},
                                           {0x00, 0xAA, 0xAA},
                                           {0xAA, 0x00, 0x00},
                                           {0xAA, 0x00, 0xAA},
                                           {0xAA, 0x55, 0x00},
                                           {0xAA, 0xAA, 0xAA},
                                           {0x55, 0x55, 0x55},
                                           {0x55, 0x55, 0xFF},
                                           {0x55, 0xFF, 0x55},
                                           {0x55, 0xFF, 0xFF},
                                           {0xFF, 0x55, 0x55},
                                           {0xFF, 0x55, 0xFF},
                                           {0xFF, 0xFF, 0x55},
                                           {0xFF, 0xFF, 0xFF}}};
  // Only two entries are given; the other fourteen are zero, which is black. HighestColourOfMode
  // tells how many of them count.
  static const std::array<Rgb, 16> mono = {{{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}}};
  return mode == 2 ? mono : cga;
}

int HighestColourOfMode(int mode) { return mode == 2 ? 1 : 15; }

IndexedImage ImageOfFramebuffer(const Framebuffer& fb, int mode) {
  const std::array<Rgb, 16>& palette = PaletteOfMode(mode);
  // The image points into the static palette and into fb.pixels without copying, so fb must
  // outlive it and keep its pixels unchanged in size. The span holds the highest colour plus one:
  // 2 entries in mode 2, otherwise 16.
  return IndexedImage{fb.widthPx, fb.heightPx, fb.pixels,
                      std::span<const Rgb>(palette.data(), static_cast<std::size_t>(HighestColourOfMode(mode)) + 1),
                      std::nullopt};
}

std::vector<std::string> DescriptionLines(const std::vector<std::string>& sentences) {
  std::vector<std::string> lines;
  for (const std::string& sentence : sentences) {
    std::string line;
    std::size_t at = 0;
    while (at < sentence.size()) {
      std::size_t end = sentence.find(' ', at);
      if (end == std::string::npos) end = sentence.size();
      std::string word = sentence.substr(at, end - at);
      at = end + 1;
      // Doubled or leading blanks give empty words, which are dropped, so words end up one blank
      // apart.
      if (word.empty()) continue;
      // The 1 is the blank between words: a line of 70 takes a word of 5 (76 in all), while a word
      // of 6 starts a new line.
      if (!line.empty() && line.size() + 1 + word.size() > static_cast<std::size_t>(kDescriptionWidth)) {
        lines.push_back(line);
        line.clear();
      }
      // A word longer than a line is cut into lines.
      while (word.size() > static_cast<std::size_t>(kDescriptionWidth)) {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        // A word of 160 characters gives two full lines of 76, and the 8 left over start a line
        // that later words can join.
        lines.push_back(word.substr(0, kDescriptionWidth));
        word.erase(0, kDescriptionWidth);
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    // A sentence that is empty or only blanks adds no line.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> PlainDescriptionOfMode(int mode) {
  const ModeSize size = SizeOfMode(mode);
  const std::string colours = mode == 2 ? "two" : "sixteen";
  return DescriptionLines({"A picture on the graphics screen of " + std::to_string(size.widthPx) + " by " +
                           std::to_string(size.heightPx) + " pixels in " + colours +
                           " colours; it has no description."});
}

}  // namespace qx
