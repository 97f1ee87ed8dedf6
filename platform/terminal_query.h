// What the terminal says about itself. The backend asks once, as it starts,
// in one burst: the kitty graphics query (not inside tmux or screen, which
// would take it for a window title), the size of a character cell and of
// the text area in pixels, the largest sixel image it shows (XTSMGRAPHICS:
// xterm drops a larger one without a word), whether synchronized output is
// known, and last the primary device attributes. Every terminal answers the device
// attributes, and terminals answer in order, so that answer marks the end
// of all answers. A terminal that has not answered it within the cap is
// given braille pictures; an answer that comes later still counts.
//
// The probe is a plain object fed whole answer sequences (the key decoder
// separates them from the keys) and the time: it never reads or writes the
// terminal itself. Every number in an answer is outside input: it is
// bounded and checked for sense before it is believed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

struct CellSizePx {
  int widthPx = 0;
  int heightPx = 0;
  bool operator==(const CellSizePx&) const = default;
};

// How a graphics screen is shown: a sixel image, a kitty image, braille
// characters, or plain ASCII characters where the terminal's character
// set has no braille.
// kWords: no picture at all, its description in words instead (for a
// screen reader or a braille display).
enum class PictureProtocol { kSixel, kKitty, kBraille, kText, kWords };

// True for a cell size a real terminal can have (4x6 to 64x128 pixels).
bool PlausibleCell(CellSizePx cell);

// The size in pixels of a picture.
struct PictureSize {
  int widthPx = 0;
  int heightPx = 0;
  bool operator==(const PictureSize&) const = default;
};

// The cell size from a window size in characters and pixels (a text area
// answer, or the size the terminal gives the kernel). The pixel size may
// include a border, so the division drops the remainder. None when no pixel
// size is given, when it is below 2 pixels a column or 4 a row, or when the
// cell it gives is implausible.
std::optional<CellSizePx> CellSizeFromWindow(int cols, int rows, int widthPx, int heightPx);

class TerminalProbe {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the program waits for the device attributes answer before a
  // graphics screen is shown without it.
  static constexpr auto kAnswerCap = std::chrono::milliseconds(1500);

  // The burst of questions, device attributes last.
  static std::string Questions(bool insideMultiplexer);
  // The questions about pixel sizes alone, asked again after the window
  // changed (a new font size changes the cell size, and xterm's largest
  // sixel image is bounded by its window), device attributes last again.
  static std::string SizeQuestions();

  // Questions (either burst) went out at `now`.
  void Asked(Clock::time_point now);
  // One whole answer sequence, as the key decoder gives it.
  void Answer(std::string_view sequence);

  // The device attributes answer has arrived.
  bool Complete() const { return complete_; }
  // Asked, not complete, and the cap not yet passed.
  bool Waiting(Clock::time_point now) const { return asked_ && !complete_ && now < askedAt_ + kAnswerCap; }
  // Some burst's device attributes answer has not come, and the cap after
  // the last questions has not passed: answers are still on their way.
  bool AnswersDue(Clock::time_point now) const { return burstsDue_ > 0 && now < askedAt_ + kAnswerCap; }
  Clock::time_point Deadline() const { return askedAt_ + kAnswerCap; }

  // Kitty where the terminal has it, else sixel, else braille.
  PictureProtocol Protocol() const;
  bool SynchronizedOutput() const { return synchronizedOutput_; }
  // The cell size the terminal reported (directly, or from its text area
  // for `cols` x `rows` characters), when it is plausible.
  std::optional<CellSizePx> CellSize(int cols, int rows) const;
  // The largest sixel image the terminal shows, when it said so.
  std::optional<PictureSize> SixelLimit() const { return sixelLimit_; }

 private:
  bool asked_ = false;
  Clock::time_point askedAt_{};
  bool complete_ = false;
  int burstsDue_ = 0;  // bursts asked whose device attributes have not come
  bool sixel_ = false;
  bool kitty_ = false;
  bool synchronizedOutput_ = false;
  std::optional<CellSizePx> cell_;
  std::optional<CellSizePx> textAreaPx_;
  std::optional<PictureSize> sixelLimit_;
};

}  // namespace qx
