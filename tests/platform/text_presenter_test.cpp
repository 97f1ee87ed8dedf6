// The text presenter against a terminal emulation: random screens change
// step by step, everything the presenter sends for the steps is played on
// one libvterm screen, a fresh presenter's whole redraw of the same grid on
// another, and the two screens must look alike cell by cell (character,
// colours, bold, blink, reverse), with the cursor where the program has it
// and shown only when it has one. On terminals of 256 colours the redraw
// must also show the grid's own characters in the xterm-256 colours of
// the PC's. Seeded: a failure names the sequence and step to replay.
#include "platform/text_presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace qx {
namespace {

// A terminal window as libvterm shows it.
class EmulatedTerminal {
 public:
  EmulatedTerminal(int cols, int rows) : cols_(cols), rows_(rows), vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<EmulatedTerminal*>(user)->cursorVisible_ = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~EmulatedTerminal() { vterm_free(vt_); }
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void Write(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  // How a cell looks: a blank shows only its background (the text colour
  // when reversed); a character its colours and attributes.
  struct Look {
    std::uint32_t ch = ' ';
    VTermColor fg{};
    VTermColor bg{};
    bool bold = false;
    bool blink = false;

    bool operator==(const Look& other) const {
      return ch == other.ch && vterm_color_is_equal(&fg, &other.fg) && vterm_color_is_equal(&bg, &other.bg) &&
             bold == other.bold && blink == other.blink;
    }
  };
  // Row and column from 1, in window coordinates.
  Look At(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    Look look;
    look.ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    look.fg = cell.attrs.reverse ? cell.bg : cell.fg;
    look.bg = cell.attrs.reverse ? cell.fg : cell.bg;
    if (look.ch == U' ') {
      look.fg = VTermColor{};
      return look;
    }
    look.bold = cell.attrs.bold;
    look.blink = cell.attrs.blink;
    return look;
  }
  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  bool CursorVisible() const { return cursorVisible_; }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }

 private:
  int cols_;
  int rows_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
};

std::string Describe(const EmulatedTerminal::Look& look) {
  std::ostringstream out;
  auto colour = [&](const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return std::string("default");
    if (VTERM_COLOR_IS_INDEXED(&c)) return std::to_string(c.indexed.idx);
    return "rgb(" + std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," + std::to_string(c.rgb.blue) +
           ")";
  };
  out << "U+" << std::hex << look.ch << std::dec << " fg " << colour(look.fg) << " bg " << colour(look.bg)
      << (look.bold ? " bold" : "") << (look.blink ? " blink" : "");
  return out.str();
}

// The characters a screen may hold: mostly ASCII, some blanks in runs, and
// on a UTF-8 terminal the box, shade and braille characters of the
// pictures.
char32_t RandomCharacter(std::mt19937& random, bool utf8) {
  static constexpr char32_t kWide[] = {U'\u2500', U'\u2502', U'\u2591', U'\u2588', U'\u00e9', U'\u28ff', U'\u2847'};
  const int pick = static_cast<int>(random() % 10);
  if (pick < 4) return U' ';
  if (utf8 && pick == 9) return kWide[random() % std::size(kWide)];
  return static_cast<char32_t>(33 + random() % 94);
}

TextCell RandomCell(std::mt19937& random, bool utf8, int colours) {
  TextCell cell;
  cell.ch = RandomCharacter(random, utf8);
  // A few colours only, so that runs in one colour (and the cursor's short
  // cuts through them) occur; now and then a blinking one.
  const int few = static_cast<int>(random() % colours);
  cell.fg = static_cast<std::uint8_t>((few * 5 + 7) % 16 + (random() % 12 == 0 ? 16 : 0));
  cell.bg = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 8 : 1);
  return cell;
}

TextCell& CellAt(TextGrid& grid, int row, int col) { return grid[static_cast<std::size_t>(row - 1) * kCols + col - 1]; }

// A screen as programs fill it: text in runs of one colour.
void FillScreen(std::mt19937& random, TextGrid& grid, bool utf8) {
  TextCell pen = RandomCell(random, utf8, 3);
  for (auto& cell : grid) {
    if (random() % 12 == 0) pen = RandomCell(random, utf8, 3);
    cell = TextCell{RandomCharacter(random, utf8), pen.fg, pen.bg};
  }
}

// One step of change, of the kinds a program makes: a few cells, a line of
// text, a line blanked to its end (an erase), cells a short gap apart, a
// whole new screen, or only the colours of a row.
void Change(std::mt19937& random, TextGrid& grid, bool utf8) {
  const int colours = 2 + static_cast<int>(random() % 3);
  const int row = 1 + static_cast<int>(random() % kRows);
  const int col = 1 + static_cast<int>(random() % kCols);
  switch (random() % 6) {
    case 0:
      for (int n = static_cast<int>(random() % 6); n >= 0; --n) {
        CellAt(grid, 1 + static_cast<int>(random() % kRows), 1 + static_cast<int>(random() % kCols)) =
            RandomCell(random, utf8, colours);
      }
      break;
    case 1: {
      const TextCell pen = RandomCell(random, utf8, colours);
      for (int c = col; c <= std::min(kCols, col + static_cast<int>(random() % 40)); ++c) {
        CellAt(grid, row, c) = TextCell{RandomCharacter(random, utf8), pen.fg, pen.bg};
      }
      break;
    }
    case 2: {
      const std::uint8_t bg = static_cast<std::uint8_t>(random() % 8);
      for (int c = col; c <= kCols; ++c) CellAt(grid, row, c) = TextCell{U' ', CellAt(grid, row, c).fg, bg};
      break;
    }
    case 3:
      for (int c = col; c <= kCols; c += 2 + static_cast<int>(random() % 3)) {
        CellAt(grid, row, c).ch = RandomCharacter(random, utf8);
      }
      break;
    case 4:
      FillScreen(random, grid, utf8);
      break;
    default: {
      const TextCell pen = RandomCell(random, utf8, colours);
      for (int c = 1; c <= kCols; ++c) {
        CellAt(grid, row, c).fg = pen.fg;
        CellAt(grid, row, c).bg = pen.bg;
      }
      break;
    }
  }
}

// What the terminals of the tests can be: the colours, the character set,
// whether erasing fills with the background, and the window's size.
struct Setting {
  TextTerminal terminal;
  int windowCols = kCols;
  int windowRows = kRows;
};

Setting RandomSetting(std::mt19937& random) {
  static constexpr int kColours[] = {256, 256, 16, 8, 0};
  static constexpr std::pair<int, int> kWindows[] = {{80, 25}, {80, 25}, {81, 25}, {84, 27}, {100, 30}};
  Setting setting;
  setting.terminal.colours = kColours[random() % std::size(kColours)];
  setting.terminal.utf8 = random() % 4 != 0;
  setting.terminal.backgroundColourErase = random() % 4 != 0;
  const auto [cols, rows] = kWindows[random() % std::size(kWindows)];
  setting.windowCols = cols;
  setting.windowRows = rows;
  return setting;
}

std::string Name(const Setting& setting) {
  return std::to_string(setting.terminal.colours) + " colours, " + (setting.terminal.utf8 ? "UTF-8" : "ASCII") +
         (setting.terminal.backgroundColourErase ? ", bce" : "") + ", window " + std::to_string(setting.windowCols) +
         "x" + std::to_string(setting.windowRows);
}

// The xterm-256 colour of each of the PC's sixteen text colours.
constexpr int kXterm256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

VTermColor Indexed(int index) {
  VTermColor colour{};
  vterm_color_indexed(&colour, static_cast<std::uint8_t>(index));
  return colour;
}

// The first cell of the screen in window where the incremental and the
// redrawn terminals differ, or where (on 256 colours) the redraw does not
// show the grid; "" when none does.
std::string FirstDifference(const EmulatedTerminal& incremental, const EmulatedTerminal& redrawn, const TextGrid& grid,
                            const TextPlacement& placement, const TextTerminal& terminal) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const int windowRow = placement.originRow + row - 1, windowCol = placement.originCol + col - 1;
      const auto got = incremental.At(windowRow, windowCol);
      const auto want = redrawn.At(windowRow, windowCol);
      auto where = [&] { return "row " + std::to_string(row) + ", column " + std::to_string(col); };
      if (!(got == want)) return where() + ": step by step " + Describe(got) + ", redrawn " + Describe(want);
      if (terminal.colours != 256) continue;
      const TextCell& cell = grid[static_cast<std::size_t>(row - 1) * kCols + col - 1];
      EmulatedTerminal::Look model;
      model.ch = terminal.utf8 || cell.ch < 0x80 ? cell.ch : U'?';
      model.bg = Indexed(kXterm256[cell.bg & 7]);
      if (model.ch != U' ') {
        model.fg = Indexed(kXterm256[cell.fg & 15]);
        model.blink = cell.fg >= 16;
      }
      if (!(want == model)) return where() + ": redrawn " + Describe(want) + ", the grid holds " + Describe(model);
    }
  }
  return "";
}

constexpr int kSequences = 300;
constexpr int kStepsPerSequence = 8;

TEST(TextPresenterTest, StepByStepLooksAsAWholeRedraw) {
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    std::mt19937 random(static_cast<std::uint32_t>(sequence));
    const Setting setting = RandomSetting(random);
    const TextPlacement placement = CentredPlacement(setting.windowCols, setting.windowRows);
    TextPresenter presenter(setting.terminal);
    EmulatedTerminal incremental(setting.windowCols, setting.windowRows);
    TextGrid grid;
    FillScreen(random, grid, setting.terminal.utf8);
    for (int step = 0; step < kStepsPerSequence; ++step) {
      if (step > 0) {
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) Change(random, grid, setting.terminal.utf8);
      }
      // The terminal's content is lost now and then (a picture or another
      // program was shown): the presenter is told, and the screen is
      // scribbled over.
      if (step > 0 && random() % 8 == 0) {
        presenter.Forget();
        incremental.Write("\x1b[0;7m\x1b[3;5Hscribbled\x1b[?25h");
      }
      std::optional<TextCursor> cursor;
      if (random() % 3 != 0) {
        cursor = TextCursor{1 + static_cast<int>(random() % kRows), 1 + static_cast<int>(random() % (kCols + 1)),
                            random() % 2 == 0};
      }
      incremental.Write(presenter.Update(grid, cursor, placement));

      TextPresenter fresh(setting.terminal);
      EmulatedTerminal redrawn(setting.windowCols, setting.windowRows);
      redrawn.Write(fresh.Update(grid, cursor, placement));

      const std::string context =
          "sequence " + std::to_string(sequence) + " (" + Name(setting) + "), step " + std::to_string(step);
      const std::string difference = FirstDifference(incremental, redrawn, grid, placement, setting.terminal);
      ASSERT_EQ(difference, "") << context;
      ASSERT_EQ(incremental.CursorVisible(), cursor && cursor->visible) << context;
      if (cursor) {
        // Shown or hidden, the cursor stands where it was put.
        const std::pair<int, int> at{placement.originRow + cursor->row - 1,
                                     placement.originCol + std::min(cursor->col, kCols) - 1};
        ASSERT_EQ(incremental.Cursor(), at) << context;
      }
    }
  }
}

}  // namespace
}  // namespace qx
