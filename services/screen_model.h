// The screen as a plain value: the 25x80 character grid with colours, the
// cursor, and in graphics modes an indexed framebuffer. The console draws
// into this model only; backends present it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/png_image.h"

namespace qx {

constexpr int kRows = 25;
constexpr int kCols = 80;
// The width of a description's lines: they stand inside the screen with a
// margin of two columns on each side.
constexpr int kDescriptionWidth = 76;

// Pixel height of a character cell in a graphics mode: 8 in modes 2 and 8,
// 14 in mode 9.
inline int CellHeightOfMode(int mode) { return mode == 9 ? 14 : 8; }

// One character cell. fg is 0-15, plus 16 when blinking; bg is 0-7.
// written marks a cell that received a character through printing while a
// graphics mode was shown, so a backend can show it as a real character.
struct Cell {
  char ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool written = false;
};

// The indexed pixels of a graphics screen; empty in mode 0.
struct Framebuffer {
  int widthPx = 0;
  int heightPx = 0;
  std::vector<std::uint8_t> pixels;  // row-major, one colour index per pixel

  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * widthPx + x]; }
  // True when there is a pixel for every position of the width and height.
  bool Whole() const { return pixels.size() == static_cast<std::size_t>(widthPx) * heightPx; }
  std::uint8_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * widthPx + x]; }
  bool Empty() const { return pixels.empty(); }
};

// A cell of the text screen, rows and columns from 1.
struct ReadingPosition {
  int row = 1;
  int col = 1;
  bool operator==(const ReadingPosition&) const = default;
};

struct ScreenModel {
  int mode = 0;  // 0 text, 2, 8 or 9 graphics
  std::array<Cell, kRows * kCols> cells{};
  int cursorRow = 1;  // 1-25
  int cursorCol = 1;  // 1-80; 81 while a line has just been filled
  bool cursorVisible = false;
  // Where a reader looks: the first character of the highlighted item while
  // a menu waits for a key. A screen reader speaks the line where the
  // terminal's cursor stands, so a backend leaves the cursor here after
  // every present, shown or hidden. None: where the cursor stands (after
  // the typed text of a line input, after a question).
  std::optional<ReadingPosition> readingPosition;
  Framebuffer framebuffer;
  // The picture of a graphics screen told in words, made by whoever drew
  // it from the numbers it drew, as lines of at most kDescriptionWidth
  // characters; empty when nobody told it. The words mode shows it in place
  // of the picture, and a kept screen's text holds it under its rows.
  std::vector<std::string> description;

  // Rows and columns count from 1.
  const Cell& At(int row, int col) const { return cells[static_cast<std::size_t>(row - 1) * kCols + (col - 1)]; }
  Cell& At(int row, int col) { return cells[static_cast<std::size_t>(row - 1) * kCols + (col - 1)]; }

  // Where the terminal's cursor belongs after a present: the reading
  // position, else the cursor (at column 80 while a line has just been
  // filled).
  ReadingPosition ReadingPlace() const {
    if (readingPosition) return *readingPosition;
    return {cursorRow, cursorCol > kCols ? kCols : cursorCol};
  }

  // The 80 characters of one row.
  std::string RowText(int row) const;
  // The text of length characters from (row, col).
  std::string TextAt(int row, int col, int length) const;
  // All 25 rows, trailing blanks removed, one line each.
  std::string ToString() const;
  // Pixel height of a character cell: 8 in modes 2 and 8, 14 in mode 9.
  int CellHeightPx() const { return CellHeightOfMode(mode); }
};

// Sentences as lines of at most kDescriptionWidth characters, each
// sentence on a line of its own, broken between words.
std::vector<std::string> DescriptionLines(const std::vector<std::string>& sentences);

// What a graphics screen that nobody described shows, from its mode: one
// line.
std::vector<std::string> PlainDescriptionOfMode(int mode);

// Size of the graphics screen of a mode; 0x0 for the text screen.
struct ModeSize {
  int widthPx;
  int heightPx;
};
ModeSize SizeOfMode(int mode);

// The shape of one pixel of a mode on the 4:3 display it was made for, as
// the pixels per unit of length across and down (a PNG pHYs ratio): 12:5 on
// the 640x200 screens, 48:35 on the 640x350 screen and on the text screen,
// whose 80x25 cells of 8x14 pixels make 640x350 too.
PixelAspect PixelAspectOfMode(int mode);

// The colours a mode shows: two in mode 2 (black, white), the sixteen CGA
// colours in modes 0, 8 and 9.
const std::array<Rgb, 16>& PaletteOfMode(int mode);

// The highest colour number of a graphics mode: 1 in mode 2, 15 in modes 8
// and 9. Pixels, and the colours drawn with, are kept within it.
int HighestColourOfMode(int mode);

// The framebuffer as a picture in the mode's colours (two in mode 2,
// sixteen otherwise), without a pixel shape; it refers to fb's pixels.
IndexedImage ImageOfFramebuffer(const Framebuffer& fb, int mode);

}  // namespace qx
