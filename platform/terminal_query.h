// What the terminal says about itself at start-up. The backend asks once,
// before it takes over the screen: the kitty graphics query, the size of a
// character cell in pixels, and the primary device attributes. Terminals
// answer in order, so the device attributes reply marks the end of all
// answers; a terminal that answers nothing is given up on after a short
// wait and gets the braille pictures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx {

struct CellSizePx {
  int widthPx = 0;
  int heightPx = 0;
};

// The cell size from the window size the terminal gives the kernel (in
// characters and in pixels), for terminals that do not answer the cell size
// query (xterm, whose window operations are off by default). The pixel size
// may include a border, so the division drops the remainder. None when the
// terminal gives no pixel size.
std::optional<CellSizePx> CellSizeFromWindow(int cols, int rows, int widthPx, int heightPx);

struct TerminalAnswers {
  bool sixel = false;  // the device attributes list graphics (parameter 4)
  bool kitty = false;  // the kitty graphics query was answered OK
  std::optional<CellSizePx> cellSize;
  bool complete = false;  // the device attributes reply has arrived
};

enum class PictureProtocol { kSixel, kKitty, kBraille };

// The bytes to send: the kitty query, the cell size query and, last, the
// device attributes query.
std::string TerminalQueries();

// Reads the answers out of everything received so far.
TerminalAnswers ParseTerminalAnswers(std::string_view received);

// Kitty pictures where the terminal has them (the terminal scales them to
// the 80x25 cell area exactly), else sixel, else braille.
PictureProtocol ChooseProtocol(const TerminalAnswers& answers);

}  // namespace qx
