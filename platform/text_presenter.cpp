#include "platform/text_presenter.h"

#include <algorithm>

#include "platform/code_page.h"

namespace qx {

namespace {

// The sixteen text colours as xterm-256 colour indices (brown included).
constexpr int kXterm256OfColour[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The ANSI colour number (0-7) nearest to text colours 0-7: the PC counts
// blue, green, cyan, red, magenta, brown; ANSI red, green, yellow, blue,
// magenta, cyan.
constexpr int kAnsiOfColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A cell's look as SGR properties, for one kind of terminal.
struct Look {
  int fg = -1;  // an SGR colour parameter text's number, -1 for none
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

Look LookOf(int colours, int fg, int bg) {
  Look look;
  look.blink = fg >= 16;
  const int colour = fg & 15;
  const int back = bg & 7;
  switch (colours) {
    case 256:
      look.fg = kXterm256OfColour[colour];
      look.bg = kXterm256OfColour[back];
      break;
    case 16:
      look.fg = colour < 8 ? 30 + kAnsiOfColour[colour] : 90 + kAnsiOfColour[colour - 8];
      look.bg = 40 + kAnsiOfColour[back];
      break;
    case 8:
      look.fg = 30 + kAnsiOfColour[colour & 7];
      look.bold = colour >= 8;
      look.bg = 40 + kAnsiOfColour[back];
      break;
    default:
      look.reverse = back != 0;
      look.bold = colour >= 8;
      break;
  }
  return look;
}

void AddParameter(std::string& params, const std::string& p) {
  if (!params.empty()) params += ';';
  params += p;
}

std::string ForegroundParameter(int colours, int code) {
  return colours == 256 ? "38;5;" + std::to_string(code) : std::to_string(code);
}

std::string BackgroundParameter(int colours, int code) {
  return colours == 256 ? "48;5;" + std::to_string(code) : std::to_string(code);
}

// The SGR parameters that change look `from` into look `to`; from none:
// from the plain state, with a reset first.
std::string Difference(int colours, const std::optional<Look>& from, const Look& to) {
  std::string params;
  const Look base = from.value_or(Look{});
  if (!from) params.assign(1, '0');
  if (to.bold != base.bold) AddParameter(params, to.bold ? "1" : "22");
  if (to.blink != base.blink) AddParameter(params, to.blink ? "5" : "25");
  if (to.reverse != base.reverse) AddParameter(params, to.reverse ? "7" : "27");
  if (to.fg != base.fg && to.fg >= 0) AddParameter(params, ForegroundParameter(colours, to.fg));
  if (to.bg != base.bg && to.bg >= 0) AddParameter(params, BackgroundParameter(colours, to.bg));
  return params;
}

std::string Csi(const std::string& params, char final) { return "\x1b[" + params + final; }

std::string CursorPosition(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  std::string params = std::to_string(row);
  if (col != 1) {
    params += ';';
    params += std::to_string(col);
  }
  return Csi(params, 'H');
}

std::string Count(int n) { return n == 1 ? "" : std::to_string(n); }

const TextCell& CellOf(const TextGrid& grid, int row, int col) {
  return grid[static_cast<std::size_t>(row - 1) * kCols + (col - 1)];
}

// Two cells look alike: the same character and colours, or both blank on
// the same background (a blank shows no text colour unless it blinks).
bool LookAlike(const TextCell& a, const TextCell& b) {
  if (a.ch == U' ' && b.ch == U' ' && a.bg == b.bg) return true;
  return a == b;
}

// Changed cells beyond this many are drawn with the cursor hidden, so it
// does not run across the screen.
constexpr int kHideCursorAbove = 8;
// Updates of up to this many changed rows are drawn both from the top and
// from the bottom, and the shorter is sent.
constexpr int kRowsTriedBothWays = 4;

}  // namespace

TextPlacement CentredPlacement(int cols, int rows) {
  TextPlacement placement;
  placement.windowCols = cols;
  placement.windowRows = rows;
  placement.originRow = 1 + std::max(0, (rows - kRows) / 2);
  placement.originCol = 1 + std::max(0, (cols - kCols) / 2);
  return placement;
}

std::string ColourParameters(int colours, int fg, int bg) {
  return Difference(colours, std::nullopt, LookOf(colours, fg, bg)).substr(2);
}

void TextPresenter::Forget() {
  rowKnown_.fill(false);
  clearPending_ = true;
}

void TextPresenter::Place(const TextPlacement& placement) {
  if (placement == placement_) return;
  placement_ = placement;
  Forget();
}

std::string TextPresenter::Clear() {
  rowKnown_.fill(false);
  clearPending_ = false;
  attributes_.reset();
  cursor_ = std::make_pair(1, 1);
  cursorVisible_ = false;
  return "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
}

std::string TextPresenter::BlackArea(const TextPlacement& placement) const {
  if (!terminal_.backgroundColourErase || terminal_.colours == 0) return "";
  std::string out = Csi("0;" + ColourParameters(terminal_.colours, 0, 0), 'm');
  for (int row = 1; row <= kRows; ++row) {
    out += CursorPosition(placement.originRow + row - 1, placement.originCol) + Csi(std::to_string(kCols), 'X');
  }
  return out;
}

std::string TextPresenter::Message(const std::vector<std::string>& lines) {
  std::string out = Clear();
  for (std::size_t i = 0; i < lines.size(); ++i) out += CursorPosition(static_cast<int>(i) + 1, 1) + lines[i];
  cursor_.reset();
  Forget();
  return out;
}

void TextPresenter::MoveTo(std::string& out, int row, int col) {
  if (cursor_ && cursor_->first == row && cursor_->second == col) return;
  std::string best = CursorPosition(row, col);
  if (cursor_ && cursor_->first == row) {
    const int from = cursor_->second;
    std::string sideways = col > from ? Csi(Count(col - from), 'C') : Csi(Count(from - col), 'D');
    if (col < from && from - col <= 2) sideways = std::string(static_cast<std::size_t>(from - col), '\b');
    if (sideways.size() < best.size()) best = sideways;
    const std::string absolute = Csi(Count(col), 'G');
    if (absolute.size() < best.size()) best = absolute;
  } else if (cursor_ && cursor_->first + 1 == row) {
    // The cursor goes down by CUD, not a line feed: a terminal in newline
    // mode (and a screen reader's emulation that sets it) takes a line
    // feed for CR LF. CR LF starts the row either way; neither scrolls
    // here, as the row below exists.
    const int from = cursor_->second;
    std::string down = "\x1b[B";
    if (col > from) down += Csi(Count(col - from), 'C');
    if (col < from) down += Csi(Count(from - col), 'D');
    std::string start = "\r\n";
    if (col > 1) start += Csi(Count(col - 1), 'C');
    if (start.size() < down.size()) down = start;
    if (down.size() < best.size()) best = down;
  }
  out += best;
  cursor_ = std::make_pair(row, col);
}

void TextPresenter::SetAttributes(std::string& out, Attributes wanted) {
  if (attributes_ && *attributes_ == wanted) return;
  const Look to = LookOf(terminal_.colours, wanted.fg, wanted.bg);
  std::optional<Look> from;
  if (attributes_) from = LookOf(terminal_.colours, attributes_->fg, attributes_->bg);
  const std::string params = Difference(terminal_.colours, from, to);
  if (!params.empty()) out += Csi(params, 'm');
  attributes_ = wanted;
}

void TextPresenter::PutCharacter(std::string& out, char32_t ch) {
  if (terminal_.utf8) {
    AppendUtf8(out, ch);
  } else {
    out += ch < 0x80 && ch >= 0x20 ? static_cast<char>(ch) : '?';
  }
  // At the window's last column the cursor waits to wrap: its place is
  // then not to be trusted.
  if (cursor_->second >= placement_.windowCols) {
    cursor_.reset();
  } else {
    ++cursor_->second;
  }
}

bool TextPresenter::BlankTail(const TextGrid& grid, int row, int col) const {
  const TextCell& first = CellOf(grid, row, col);
  for (int c = col; c <= kCols; ++c) {
    const TextCell& cell = CellOf(grid, row, c);
    if (cell.ch != U' ' || cell.bg != first.bg) return false;
  }
  return true;
}

std::string TextPresenter::Update(const TextGrid& grid, std::optional<TextCursor> cursor,
                                  const TextPlacement& placement, int firstRow, int lastRow) {
  // A few changed rows (a menu move) may cost fewer bytes drawn from the
  // bottom up: the colours in force may be those of the lower row, and the
  // cursor may end nearer where it is left. Both orders are tried and the
  // shorter is sent.
  int changedRows = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    bool same = rowKnown_[row - 1];
    for (int col = 1; col <= kCols && same; ++col) same = LookAlike(CellOf(shown_, row, col), CellOf(grid, row, col));
    changedRows += same ? 0 : 1;
  }
  if (changedRows < 2 || changedRows > kRowsTriedBothWays || placement != placement_ || clearPending_) {
    return Draw(grid, cursor, placement, firstRow, lastRow, false);
  }
  TextPresenter upwards = *this;
  std::string fromBelow = upwards.Draw(grid, cursor, placement, firstRow, lastRow, true);
  std::string fromAbove = Draw(grid, cursor, placement, firstRow, lastRow, false);
  if (fromBelow.size() < fromAbove.size()) {
    *this = upwards;
    return fromBelow;
  }
  return fromAbove;
}

std::string TextPresenter::Draw(const TextGrid& grid, std::optional<TextCursor> cursor, const TextPlacement& placement,
                                int firstRow, int lastRow, bool bottomUp) {
  std::string out;
  Place(placement);
  if (clearPending_) out += Clear();

  int changed = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      changed += rowKnown_[row - 1] && LookAlike(CellOf(shown_, row, col), CellOf(grid, row, col)) ? 0 : 1;
    }
  }
  if (changed > kHideCursorAbove && cursorVisible_.value_or(true)) {
    out += "\x1b[?25l";
    cursorVisible_ = false;
  }

  // Erasing to the end of the line shows blanks in the current background
  // only on terminals that fill with it, and only when the screen's last
  // column is the window's.
  const bool eraseTails = terminal_.backgroundColourErase && placement_.originCol + kCols - 1 == placement_.windowCols;
  for (int step = 0; step <= lastRow - firstRow && changed > 0; ++step) {
    const int row = bottomUp ? lastRow - step : firstRow + step;
    const bool known = rowKnown_[row - 1];
    const int windowRow = placement_.originRow + row - 1;
    for (int col = 1; col <= kCols; ++col) {
      const TextCell& cell = CellOf(grid, row, col);
      TextCell& shownCell = shown_[static_cast<std::size_t>(row - 1) * kCols + (col - 1)];
      if (known && LookAlike(shownCell, cell)) continue;
      const int windowCol = placement_.originCol + col - 1;
      // A short gap of unchanged plain characters in the colours in force
      // is cheaper written again than skipped.
      if (cursor_ && cursor_->first == windowRow && windowCol > cursor_->second && windowCol - cursor_->second <= 3 &&
          attributes_) {
        const int gapStart = cursor_->second - placement_.originCol + 1;
        bool cheap = true;
        for (int c = gapStart; c < col && cheap; ++c) {
          const TextCell& gap = CellOf(grid, row, c);
          cheap = gap.ch < 0x80 && Attributes{gap.fg, gap.bg} == *attributes_;
        }
        if (cheap) {
          for (int c = gapStart; c < col; ++c) PutCharacter(out, CellOf(grid, row, c).ch);
        }
      }
      MoveTo(out, windowRow, windowCol);
      if (eraseTails && cell.ch == U' ' && kCols - col >= 3 && BlankTail(grid, row, col)) {
        SetAttributes(out, Attributes{attributes_ ? attributes_->fg : cell.fg, cell.bg});
        out += "\x1b[K";
        for (int c = col; c <= kCols; ++c) {
          shown_[static_cast<std::size_t>(row - 1) * kCols + (c - 1)] = CellOf(grid, row, c);
        }
        break;
      }
      // A run of blanks after which nothing else changes on the row (the
      // padding of a highlighted menu item) is erased in the background
      // colour (ECH) instead of written: the cursor stays where it is.
      if (terminal_.backgroundColourErase && terminal_.colours != 0 && cell.ch == U' ') {
        int end = col;
        while (end <= kCols && CellOf(grid, row, end).ch == U' ' && CellOf(grid, row, end).bg == cell.bg) ++end;
        bool restShown = known;
        for (int c = end; c <= kCols && restShown; ++c) {
          restShown = LookAlike(CellOf(shown_, row, c), CellOf(grid, row, c));
        }
        const std::string erase = Csi(std::to_string(end - col), 'X');
        if (restShown && static_cast<int>(erase.size()) < end - col) {
          SetAttributes(out, Attributes{attributes_ ? attributes_->fg : cell.fg, cell.bg});
          out += erase;
          for (int c = col; c < end; ++c) {
            shown_[static_cast<std::size_t>(row - 1) * kCols + (c - 1)] = CellOf(grid, row, c);
          }
          break;
        }
      }
      SetAttributes(out, Attributes{cell.fg, cell.bg});
      PutCharacter(out, cell.ch);
      shownCell = cell;
    }
  }
  for (int row = 1; row <= kRows; ++row) rowKnown_[row - 1] = row >= firstRow && row <= lastRow;

  if (cursor) {
    MoveTo(out, placement_.originRow + cursor->row - 1, placement_.originCol + std::min(cursor->col, kCols) - 1);
    if (cursor->visible != cursorVisible_.value_or(!cursor->visible)) {
      out += cursor->visible ? "\x1b[?25h" : "\x1b[?25l";
    }
    cursorVisible_ = cursor->visible;
  } else if (cursorVisible_.value_or(true)) {
    out += "\x1b[?25l";
    cursorVisible_ = false;
  }
  return out;
}

std::string TextPresenter::PlaceHiddenCursor(int row, int col) {
  cursor_.reset();
  std::string out;
  MoveTo(out, placement_.originRow + row - 1, placement_.originCol + std::min(col, kCols) - 1);
  if (cursorVisible_.value_or(true)) out += "\x1b[?25l";
  cursorVisible_ = false;
  return out;
}

}  // namespace qx
