#include "platform/braille_picture.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/code_page.h"

namespace qx {

namespace {

constexpr int kCellWidthPx = 8;

// Bit of the braille dot in dot column dx (0, 1) and dot row dy (0-3).
constexpr std::uint8_t kDotBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

// A character the program printed on a graphics screen, in the colours it
// shows: on the two-colour screen every text is the screen's one
// foreground colour, as its lines and bars are.
PictureCell PrintedCell(int mode, const Cell& cell) {
  PictureCell out;
  out.ch = static_cast<unsigned char>(cell.ch);
  out.fg = mode == 2 ? TextColourOfIndex(2, cell.fg == 0 ? 0 : 1) : cell.fg;
  out.bg = mode == 2 ? 0 : static_cast<std::uint8_t>(cell.bg & 7);
  out.text = true;
  return out;
}

// The shape of one colour's pixels in a cell, as one ASCII character:
// '#' a filled area (a bar), '-' and '|' a solid line across the cell (an
// axis or a frame), '.' and ':' a dotted one (a grid line), '+' lines that
// cross, '*' anything else (a curve).
char ShapeOf(const std::vector<std::pair<int, int>>& pixels, int widthPx, int heightPx) {
  std::vector<int> perRow(static_cast<std::size_t>(heightPx), 0);
  std::vector<int> perCol(static_cast<std::size_t>(widthPx), 0);
  for (const auto& [x, y] : pixels) {
    ++perRow[static_cast<std::size_t>(y)];
    ++perCol[static_cast<std::size_t>(x)];
  }
  // Along one axis: how many lines are used, the first and last, and
  // whether one of them is lit all across.
  struct Extent {
    int used = 0;
    int first = -1;
    int last = -1;
    bool solid = false;
  };
  const auto ExtentOf = [](const std::vector<int>& perLine, int lineLengthPx) {
    Extent extent;
    for (int i = 0; i < static_cast<int>(perLine.size()); ++i) {
      const int lit = perLine[static_cast<std::size_t>(i)];
      if (lit == 0) continue;
      ++extent.used;
      if (extent.first < 0) extent.first = i;
      extent.last = i;
      extent.solid = extent.solid || lit == lineLengthPx;
    }
    return extent;
  };
  const Extent rows = ExtentOf(perRow, widthPx);
  const Extent cols = ExtentOf(perCol, heightPx);
  const int count = static_cast<int>(pixels.size());
  if (count * 5 >= widthPx * heightPx * 3) return '#';
  if (rows.solid && cols.solid) return '+';
  // Pixels in one or two neighbouring rows: a horizontal line, solid or
  // dotted; in one or two neighbouring columns: a vertical one.
  const bool thinAcross = rows.last - rows.first <= 1;
  const bool thinDown = cols.last - cols.first <= 1;
  if (thinAcross && rows.solid) return '-';
  if (thinDown && cols.solid) return '|';
  if (thinDown && rows.used > 1) return ':';
  if (thinAcross && count * 2 <= widthPx) return '.';
  if (thinAcross && cols.used == widthPx) return '-';
  // Every pixel on the fullest column or else on one row (or on the
  // fullest row or else on one column): two lines that cross (a grid's
  // crossing, a frame's corner).
  const int crossRow = static_cast<int>(std::max_element(perRow.begin(), perRow.end()) - perRow.begin());
  const int crossCol = static_cast<int>(std::max_element(perCol.begin(), perCol.end()) - perCol.begin());
  auto restOnOneLine = [&](bool byColumn) {
    std::optional<int> line;
    for (const auto& [x, y] : pixels) {
      if (byColumn ? x == crossCol : y == crossRow) continue;
      const int other = byColumn ? y : x;
      if (line && *line != other) return false;
      line = other;
    }
    return true;
  };
  const bool crossing = restOnOneLine(true) || restOnOneLine(false);
  if (crossing) return rows.solid || cols.solid ? '+' : ':';
  return '*';
}

// Which shape wins a cell that holds several: a curve over a bar over
// crossing lines over a line over a dotted line.
int RankOf(char shape) {
  switch (shape) {
    case '*':
      return 5;
    case '#':
      return 4;
    case '+':
      return 3;
    case '-':
    case '|':
      return 2;
    default:
      return 1;
  }
}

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

namespace {

// The 25x80 picture of a graphics-mode model, row-major: a character the
// program printed as `character` maps its PC code, every other cell as
// `draw` draws it from the framebuffer (left blank where it draws nothing,
// and everywhere when there are no pixels).
std::array<PictureCell, kRows * kCols> CellPicture(const ScreenModel& model, char32_t (*character)(unsigned char),
                                                   void (*draw)(const ScreenModel&, int, int, PictureCell&)) {
  std::array<PictureCell, kRows * kCols> picture{};
  const bool hasPixels = !model.framebuffer.Empty();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      PictureCell& out = picture[static_cast<std::size_t>(row - 1) * kCols + (col - 1)];
      const Cell& cell = model.At(row, col);
      if (cell.written && cell.ch != ' ') {
        out = PrintedCell(model.mode, cell);
        out.ch = character(static_cast<unsigned char>(cell.ch));
      } else if (hasPixels) {
        draw(model, row, col, out);
      }
    }
  }
  return picture;
}

char32_t AsciiCharacter(unsigned char code) { return static_cast<unsigned char>(AsciiOfPcCharacter(code)); }

// The braille character of one cell's dots, in the colour most of them have.
void DrawDots(const ScreenModel& model, int row, int col, PictureCell& out) {
  const BrailleDots dots = DotsOfCell(model.framebuffer, model.CellHeightPx(), row, col);
  if (dots.bits == 0) return;
  out.ch = U'\u2800' + dots.bits;
  out.fg = TextColourOfIndex(model.mode, dots.colour);
  out.bg = 0;
}

// The ASCII shape of one cell's pixels: of each colour's shape, the one of
// the highest rank, the colour with more pixels among equals.
void DrawShape(const ScreenModel& model, int row, int col, PictureCell& out) {
  const Framebuffer& fb = model.framebuffer;
  const int cellHeightPx = model.CellHeightPx();
  // The lit pixels of the cell by colour.
  std::array<std::vector<std::pair<int, int>>, 16> byColour;
  const int x0 = (col - 1) * kCellWidthPx;
  const int y0 = (row - 1) * cellHeightPx;
  for (int y = 0; y < cellHeightPx && y0 + y < fb.heightPx; ++y) {
    for (int x = 0; x < kCellWidthPx && x0 + x < fb.widthPx; ++x) {
      const std::uint8_t pixel = fb.At(x0 + x, y0 + y);
      if (pixel != 0) byColour[pixel & 15].emplace_back(x, y);
    }
  }
  int bestRank = 0;
  std::size_t bestCount = 0;
  for (int colour = 15; colour >= 1; --colour) {
    const auto& pixels = byColour[static_cast<std::size_t>(colour)];
    if (pixels.empty()) continue;
    const char shape = ShapeOf(pixels, kCellWidthPx, cellHeightPx);
    const int rank = RankOf(shape);
    if (rank > bestRank || (rank == bestRank && pixels.size() > bestCount)) {
      bestRank = rank;
      bestCount = pixels.size();
      out.ch = static_cast<char32_t>(shape);
      out.fg = TextColourOfIndex(model.mode, static_cast<std::uint8_t>(colour));
      out.bg = 0;
    }
  }
}

}  // namespace

std::array<PictureCell, kRows * kCols> BraillePicture(const ScreenModel& model) {
  return CellPicture(model, UnicodeOfPcCharacter, DrawDots);
}

std::array<PictureCell, kRows * kCols> TextPicture(const ScreenModel& model) {
  return CellPicture(model, AsciiCharacter, DrawShape);
}

std::array<PictureCell, kRows * kCols> WordsPicture(const ScreenModel& model, bool unicode) {
  constexpr int kFirstRow = 2;
  constexpr int kLastRow = 21;
  constexpr int kFirstCol = 3;
  std::array<PictureCell, kRows * kCols> picture{};
  std::array<bool, kRows + 1> printedRow{};
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.At(row, col);
      if (!cell.written || cell.ch == ' ') continue;
      PictureCell& out = picture[static_cast<std::size_t>(row - 1) * kCols + (col - 1)];
      out = PrintedCell(model.mode, cell);
      const auto code = static_cast<unsigned char>(cell.ch);
      out.ch = unicode ? UnicodeOfPcCharacter(code) : static_cast<unsigned char>(AsciiOfPcCharacter(code));
      printedRow[static_cast<std::size_t>(row)] = true;
    }
  }
  const std::vector<std::string> description =
      model.description.empty() ? PlainDescriptionOfMode(model.mode) : model.description;
  int row = kFirstRow;
  for (const std::string& line : description) {
    while (row <= kLastRow && printedRow[static_cast<std::size_t>(row)]) ++row;
    if (row > kLastRow) break;
    for (std::size_t i = 0; i < line.size() && kFirstCol + static_cast<int>(i) <= kCols; ++i) {
      PictureCell& out = picture[static_cast<std::size_t>(row - 1) * kCols + (kFirstCol - 1 + i)];
      out.ch = static_cast<unsigned char>(line[i]);
      out.fg = model.mode == 2 ? 15 : 7;
      out.bg = 0;
      out.text = true;
    }
    ++row;
  }
  return picture;
}

}  // namespace qx
