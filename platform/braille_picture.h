// A graphics screen shown with text characters: every character cell of the
// graphics grid (8x8 pixels in modes 2 and 8, 8x14 in mode 9) becomes one
// braille character of 2x4 dots. A dot is lit when any pixel of its part of
// the cell is not the background, so even a one-pixel line never vanishes,
// and the character takes the colour most of the cell's lit pixels have.
// Cells where the program printed a character show that character instead,
// so captions stay readable as text.
#pragma once

#include <array>
#include <cstdint>

#include "services/screen_model.h"

namespace qx {

struct PictureCell {
  char32_t ch = U' ';   // a braille character (U+2800-U+28FF) or a printed character
  std::uint8_t fg = 7;  // text colour number 0-15 (blinking 16-31 only for printed characters)
  std::uint8_t bg = 0;  // 0-7
  bool text = false;    // a character the program printed, not a picture cell
};

// The eight dots of one braille character as its bit pattern (bit 0 = dot 1,
// top left; bit 3 = dot 4, top right; bits 6 and 7 the bottom row), and the
// dominant lit colour index of the cell (0 when nothing is lit). Ties go to
// the higher colour index.
struct BrailleDots {
  std::uint8_t bits = 0;
  std::uint8_t colour = 0;
};
BrailleDots DotsOfCell(const Framebuffer& fb, int cellHeightPx, int row, int col);

// The text colour (0-15) that shows colour index `colour` of a mode's
// palette: index 1 of mode 2 is white, modes 8 and 9 use the text colours.
std::uint8_t TextColourOfIndex(int mode, std::uint8_t colour);

// The whole 25x80 picture of a graphics-mode model, row-major.
std::array<PictureCell, kRows * kCols> BraillePicture(const ScreenModel& model);

// The same picture in plain ASCII, for a terminal whose character set has
// no braille: each cell shows the shape of its pixels as one character, so
// curve, grid, axes and bars stay apart ('*' a curve, '.' and ':' a dotted
// grid line, '-' and '|' a solid line, '+' lines that cross, '#' a filled
// bar), in the colour of that shape; printed characters stay text.
std::array<PictureCell, kRows * kCols> TextPicture(const ScreenModel& model);

// The same screen told in words, for a student who listens to it: the
// characters the program printed stay where they stand (captions, the
// prompt), and the picture's description takes the place of the picture,
// one line a row from row 2, column 3, on the rows that hold no printed
// character, down to row 21 (the rows below belong to the captions). A
// screen nobody described gets a line from its mode. Printed characters
// are Unicode, or ASCII where the terminal has only that.
std::array<PictureCell, kRows * kCols> WordsPicture(const ScreenModel& model, bool unicode);

}  // namespace qx
