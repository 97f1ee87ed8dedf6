/*
 * Places printed characters on the grid and keeps the cursor, the colours and the echo of a typed
 * line. Printing runs through Put, which wraps a full line when the next character comes and hands
 * the character to WriteCell; that sets the cell and, on a graphics screen, draws it as well.
 * LineFeed scrolls at the bottom row, and the running scroll count lets EraseEcho find a character
 * whose row has since moved up.
 */
#include "services/text_screen.h"

#include <algorithm>

namespace qx {

namespace {

constexpr int kZoneWidth = 14;
// Zones start at 1 + 14n; one at column 71 would have only ten columns left, so 57 is the last.
constexpr int kLastZone = 57;

}  // namespace

void TextScreen::SetColours(int fg, int bg, StepPosition where) {
  switch (model_.mode) {
    case 0:
      if (fg < 0 || fg > 31 || bg < 0 || bg > 15) Fail(err::kIllegalFunctionCall, where);
      fg_ = fg;
      bg_ = bg & 7;
      break;
    case 8:
    case 9:
      if (fg < 0 || fg > 15 || bg < 0 || bg > 15) Fail(err::kIllegalFunctionCall, where);
      fg_ = fg;
      bg_ = bg;
      break;
    default:  // the two-colour screen has no colour setting
      Fail(err::kIllegalFunctionCall, where);
  }
}

// The colours are set first because BlankCell reads them. The framebuffer, the scroll count and
// the remembered echo are left as they are.
void TextScreen::Reset(int fg) {
  fg_ = fg;
  bg_ = 0;
  for (auto& cell : model_.cells) cell = BlankCell();
  model_.cursorRow = 1;
  model_.cursorCol = 1;
}

// Changes cells and cursor only, not the pixels of the framebuffer.
void TextScreen::Clear(const Graphics::PixelRect& viewport) {
  if (GraphicsMode()) {
    const int cellHeight = model_.CellHeightPx();
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const int top = (row - 1) * cellHeight, left = (col - 1) * 8;
        // Edges are inclusive on both sides: in mode 9 row 3 covers pixel rows 28 to 41, so a
        // viewport starting at 41 still blanks it and one starting at 42 does not.
        const bool overlaps =
            left <= viewport.x2 && left + 7 >= viewport.x1 && top <= viewport.y2 && top + cellHeight - 1 >= viewport.y1;
        if (overlaps) model_.At(row, col) = BlankCell();
      }
    }
  } else {
    for (auto& cell : model_.cells) cell = BlankCell();
  }
  model_.cursorRow = 1;
  model_.cursorCol = 1;
}

void TextScreen::Locate(std::optional<int> row, std::optional<int> col, StepPosition where) {
  if ((row && (*row < 1 || *row > kRows)) || (col && (*col < 1 || *col > kCols))) {
    Fail(err::kIllegalFunctionCall, where);
  }
  if (row) model_.cursorRow = *row;
  if (col) model_.cursorCol = *col;
}

Cell TextScreen::BlankCell() const {
  return Cell{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(BackgroundIndex()), false};
}

// The column must be 1-80: column 81 would land on the first cell of the next row, or past the
// grid on row 25. Callers that write at the cursor therefore wrap first.
void TextScreen::WriteCell(int row, int col, char ch) {
  Cell& cell = model_.At(row, col);
  cell.ch = ch;
  cell.fg = static_cast<std::uint8_t>(fg_);
  cell.bg = static_cast<std::uint8_t>(GraphicsMode() ? BackgroundIndex() : bg_);
  cell.written = GraphicsMode();
  if (GraphicsMode()) DrawCharacterCell(model_.framebuffer, model_.mode, row, col, ch, fg_, BackgroundIndex());
}

void TextScreen::ClearCell(int row, int col) {
  WriteCell(row, col, ' ');
  // Has to follow WriteCell, which marks the cell as written on a graphics screen.
  model_.At(row, col).written = false;
}

void TextScreen::ScrollUp() {
  // Rows 2-25 move up one row, cells and (on a graphics screen) pixels, in
  // one copy each.
  std::copy(model_.cells.begin() + kCols, model_.cells.end(), model_.cells.begin());
  if (GraphicsMode()) {
    Framebuffer& fb = model_.framebuffer;
    const auto shift = static_cast<std::ptrdiff_t>(model_.CellHeightPx()) * fb.widthPx;
    // One text row is cell height times width, 14 * 640 = 8960 pixels in mode 9. A framebuffer no
    // larger than that has nothing to move up.
    if (shift < static_cast<std::ptrdiff_t>(fb.pixels.size())) {
      std::copy(fb.pixels.begin() + shift, fb.pixels.end(), fb.pixels.begin());
    }
  }
  // After the copy row 25 still holds its old text, so it is blanked in cells and pixels.
  for (int col = 1; col <= kCols; ++col) ClearCell(kRows, col);
  ++scrollCount_;
}

void TextScreen::LineFeed() {
  model_.cursorCol = 1;
  if (model_.cursorRow == kRows) {
    ScrollUp();
  } else {
    ++model_.cursorRow;
  }
}

void TextScreen::Put(char ch) {
  if (ch == '\a') {
    bell_();
    return;
  }
  if (ch == '\t') {
    if (model_.cursorCol > kCols) LineFeed();
    // Stops are columns 9, 17 and so on. From column 75 the stop is 81, so the blanks fill the row
    // and leave the wrap pending.
    const int stop = ((model_.cursorCol - 1) / 8 + 1) * 8 + 1;
    while (model_.cursorCol < stop && model_.cursorCol <= kCols) Put(' ');
    return;
  }
  // The cursor stands past column 80 after the last column was written;
  // the line wraps only when the next character arrives.
  if (model_.cursorCol > kCols) LineFeed();
  WriteCell(model_.cursorRow, model_.cursorCol, ch);
  ++model_.cursorCol;
}

void TextScreen::Print(std::string_view text) {
  const int length = static_cast<int>(text.size());
  // Eleven characters from column 70 end exactly at 80 and stay; twelve move to a new line.
  if (model_.cursorCol > 1 && model_.cursorCol + length - 1 > kCols && length <= kCols) LineFeed();
  for (char ch : text) Put(ch);
}

void TextScreen::NextZone() {
  if (model_.cursorCol > kCols) {
    LineFeed();
    return;
  }
  // From column 20 this gives 29; from 57 it gives 71, past the last zone, so the line ends
  // instead.
  const int next = ((model_.cursorCol - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  if (next > kLastZone) {
    LineFeed();
    return;
  }
  while (model_.cursorCol < next) Put(' ');
}

void TextScreen::TabTo(int column) {
  // Column 0 acts as 1 and column 200 as 80. A cursor waiting at 81 is past every column and so
  // moves to a new line.
  column = std::clamp(column, 1, kCols);
  if (model_.cursorCol > column) LineFeed();
  while (model_.cursorCol < column) Put(' ');
}

void TextScreen::Blanks(int count) {
  for (int i = 0; i < count; ++i) Put(' ');
}

void TextScreen::PutOwnLines(std::string_view text) {
  if (model_.cursorCol != 1) LineFeed();
  for (char ch : text) Put(ch);
  // Text of exactly 80 characters leaves the cursor at 81, and this one line feed ends the line
  // without adding an empty one.
  if (model_.cursorCol != 1) LineFeed();
}

void TextScreen::Echo(char ch) {
  // Wrapping here, before the position is noted, keeps the record right; if Put did it, the width
  // would come out negative.
  if (model_.cursorCol > kCols) LineFeed();
  const int row = model_.cursorRow, col = model_.cursorCol;
  Put(ch);
  // The width is 1 for an ordinary character and up to 8 for a Tab.
  echoed_.push_back({row + scrollCount_, col, model_.cursorCol - col});
}

void TextScreen::EraseEcho() {
  if (echoed_.empty()) return;
  const EchoedCharacter last = echoed_.back();
  echoed_.pop_back();
  // A character echoed on row 25 after 3 scrolls is stored as 28; after 2 more scrolls it is found
  // on row 23.
  const int row = last.absoluteRow - scrollCount_;
  // The entry is already removed, so the echo still loses one character per call, but the cursor
  // stays put.
  if (row < 1) return;  // scrolled off the top
  for (int col = last.col; col < last.col + last.width; ++col) ClearCell(row, col);
  model_.cursorRow = row;
  model_.cursorCol = last.col;
}

void TextScreen::EraseEchoes() {
  while (!echoed_.empty()) EraseEcho();
}

}  // namespace qx
