// The text presenter: brings the terminal's character cells to a 25x80
// grid with the fewest bytes it can. It remembers what the terminal shows
// (every cell, the colours in force, where the cursor stands and whether it
// is visible) and sends only the cells that differ, choosing the shortest
// cursor move, setting a colour only where it changes and never resetting
// it after each update. A plain object: it returns the bytes and the
// backend writes them.
//
// The sixteen text colours reach the terminal as exactly as it allows: with
// 256 colours as the xterm-256 indices of the PC's colours (brown
// included), with 16 as the bright and normal ANSI colours, with 8 as ANSI
// colours with bold for the bright ones, and without colour as reverse
// video for any background and bold for bright text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/screen_model.h"

namespace qx {

// One cell as the terminal shows it: a Unicode character (already chosen
// for the terminal's character set), the text colour 0-15 (16-31 blink)
// and the background 0-7.
struct TextCell {
  char32_t ch = U' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const TextCell&) const = default;
};
using TextGrid = std::array<TextCell, kRows * kCols>;

// What the terminal can do, from its terminfo entry and the locale.
struct TextTerminal {
  int colours = 256;                  // 256, 16, 8, or 0 for none
  bool utf8 = true;                   // characters go out as UTF-8; else ASCII only
  bool backgroundColourErase = true;  // erasing fills with the current background
};

// Where the 80x25 screen stands in the window: the window's size and the
// terminal row and column (from 1) of the screen's first cell.
struct TextPlacement {
  int windowCols = kCols;
  int windowRows = kRows;
  int originRow = 1;
  int originCol = 1;
  bool operator==(const TextPlacement&) const = default;
};

// The screen centred in a window of cols x rows (at the top left when the
// window is smaller).
TextPlacement CentredPlacement(int cols, int rows);

// Where the terminal's cursor is left after an update: a row and column
// of the screen, shown or hidden. It is placed last, after every cell, so
// a screen reader that follows the cursor reads that line.
struct TextCursor {
  int row = 1;
  int col = 1;  // 1-80; 81 counts as 80
  bool visible = false;
};

class TextPresenter {
 public:
  explicit TextPresenter(TextTerminal terminal) : terminal_(terminal) {}

  // The bytes that make the terminal show grid at placement, and leave the
  // cursor where one is given (shown or hidden); without one the cursor is
  // hidden wherever it is.
  // A changed placement repaints everything.
  // Only rows firstRow to lastRow are drawn: the others are left to a
  // picture, and nothing is assumed of them afterwards.
  std::string Update(const TextGrid& grid, std::optional<TextCursor> cursor, const TextPlacement& placement,
                     int firstRow = 1, int lastRow = kRows);

  // The bytes that blank the whole window in the terminal's own colours
  // and hide the cursor; afterwards nothing is assumed of any cell.
  std::string Clear();

  // The terminal's content is unknown (a picture covered it, the program
  // was stopped, another program ran): the next Update clears the window
  // and repaints every cell.
  void Forget();
  // The screen's place in the window from now on; a changed placement is
  // forgotten as Forget does. Update takes its placement this way.
  void Place(const TextPlacement& placement);
  // The next Update will clear the window first (Forget was called, or the
  // placement changed).
  bool ClearPending() const { return clearPending_; }

  // The bytes that paint the screen's cells black (blanks on background
  // 0), or "" when this terminal cannot be trusted to erase in the
  // background colour. They leave the colours and the cursor changed: they
  // are sent where both are saved and restored around them.
  std::string BlackArea(const TextPlacement& placement) const;
  // The bytes that leave the cursor at a cell of the screen, hidden, after
  // something else (a picture) was drawn: the terminal's cursor is not
  // trusted, so it is placed absolutely.
  std::string PlaceHiddenCursor(int row, int col);
  // Something else (a picture) was drawn over the cells: nothing is assumed
  // of them, while the colours and the cursor are as they were.
  void CellsOverwritten() { rowKnown_.fill(false); }

  // The bytes that show lines of plain text from the top left of a
  // cleared window (the window-too-small message); the next Update
  // repaints.
  std::string Message(const std::vector<std::string>& lines);

 private:
  struct Attributes {
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const Attributes&) const = default;
  };
  std::string Draw(const TextGrid& grid, std::optional<TextCursor> cursor, const TextPlacement& placement, int firstRow,
                   int lastRow, bool bottomUp);
  void MoveTo(std::string& out, int row, int col);
  void SetAttributes(std::string& out, Attributes wanted);
  void PutCharacter(std::string& out, char32_t ch);
  bool BlankTail(const TextGrid& grid, int row, int col) const;

  TextTerminal terminal_;
  TextGrid shown_{};
  std::array<bool, kRows> rowKnown_{};  // false: the row's cells are unknown, the next update repaints them
  TextPlacement placement_;
  std::optional<Attributes> attributes_;  // none: unknown
  // The terminal's cursor, in window coordinates from 1; none: unknown.
  std::optional<std::pair<int, int>> cursor_;
  std::optional<bool> cursorVisible_;
  bool clearPending_ = true;
};

// The SGR parameters (without CSI and "m") that set text colour fg (0-31)
// and background bg (0-7) from the plain state, for a terminal with
// `colours` colours.
std::string ColourParameters(int colours, int fg, int bg);

}  // namespace qx
