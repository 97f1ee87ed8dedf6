// The text screen: the 25x80 character cells of the screen model, the
// cursor and the colours in force, and how printed text falls on them
// (wrapping past column 80, scrolling at the bottom, tab stops and print
// zones). On a graphics screen every character written is also drawn into
// the framebuffer on the character grid. The console calls it after its
// step boundary; the screen knows nothing of keys or files.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "services/errors.h"
#include "services/graphics.h"
#include "services/screen_model.h"

namespace qx {

class TextScreen {
 public:
  // Draws on model's cells (and framebuffer); bell rings for a BEL printed.
  TextScreen(ScreenModel& model, std::function<void()> bell) : model_(model), bell_(std::move(bell)) {}

  // Text mode: fg 0-31 (16-31 blink), bg 0-15 (8-15 act as bg - 8). Modes
  // 8 and 9: the text colour and background, 0-15. Mode 2: error 5.
  void SetColours(int fg, int bg, StepPosition where);
  // A new screen mode was set: the text colour fg on background 0, every
  // cell blank, the cursor at row 1, column 1.
  void Reset(int fg);
  // Blanks in the current background on every cell (in a graphics mode:
  // on every cell that overlaps viewport); cursor to row 1, column 1.
  void Clear(const Graphics::PixelRect& viewport);
  // Error 5 outside rows 1-25, columns 1-80; an omitted value stays.
  void Locate(std::optional<int> row, std::optional<int> col, StepPosition where);

  // An item of text: one that would run past column 80 starts on a new
  // line, unless it is longer than a whole line anyway.
  void Print(std::string_view text);
  // One character at the cursor: a Tab runs to the next tab stop, a BEL
  // rings the bell; past column 80 the line wraps first.
  void Put(char ch);
  // Text that stands on lines of its own, each character as Put places it
  // (no item starts a new line as in Print): on a new line unless the
  // cursor is at column 1, and the line ended after it.
  void PutOwnLines(std::string_view text);
  void LineFeed();
  // On to the next print zone (columns 1, 15, 29, 43, 57); from column 57
  // on, to the start of the next line.
  void NextZone();
  // Blanks up to column n, on a new line when the cursor is already past it.
  void TabTo(int column);
  void Blanks(int count);
  // A blank written on the cell in the current colours, as if never written.
  void ClearCell(int row, int col);

  // The background index blanks get (0 on the two-colour screen).
  int BackgroundIndex() const { return model_.mode == 2 ? 0 : bg_; }
  // How many rows have scrolled off the top so far: a row counted with
  // these stays the same row while the screen scrolls.
  int ScrollCount() const { return scrollCount_; }

  // The echo of a line being typed: each character echoed is remembered
  // until the next line starts, so that it can be taken off again, also
  // after the screen has scrolled (one scrolled off the top is gone).
  void StartEcho() { echoed_.clear(); }
  // One character at the cursor (a Tab: blanks up to the next tab stop),
  // on the next line first when the cursor is past column 80.
  void Echo(char ch);
  // The last character echoed off the screen, the cursor back where it
  // stood; nothing when none is left.
  void EraseEcho();
  // Every character of the line echoed off the screen.
  void EraseEchoes();

 private:
  bool GraphicsMode() const { return model_.mode != 0; }
  void WriteCell(int row, int col, char ch);
  void ScrollUp();
  Cell BlankCell() const;

  // Where one echoed character stands: the row counted with the scrolls so
  // far, the first column, and how many columns.
  struct EchoedCharacter {
    int absoluteRow;
    int col;
    int width;
  };

  ScreenModel& model_;
  std::function<void()> bell_;
  int fg_ = 7;
  int bg_ = 0;
  int scrollCount_ = 0;
  std::vector<EchoedCharacter> echoed_;
};

}  // namespace qx
