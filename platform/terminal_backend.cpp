#include "platform/terminal_backend.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/braille_picture.h"
#include "platform/code_page.h"
#include "platform/key_decoder.h"
#include "platform/kitty_image.h"
#include "platform/sixel_image.h"
#include "services/errors.h"
#include "services/graphics.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone Esc waits for the rest of a sequence.
constexpr auto kEscTimeout = std::chrono::milliseconds(25);
// How long the terminal may take to answer the start-up queries.
constexpr auto kQueryTimeout = std::chrono::milliseconds(300);
// How often a waiting backend looks for a changed window size.
constexpr int kIdleWakeMs = 200;

// The sixteen text colours as xterm-256 colour indices (brown included).
constexpr short kXterm256OfColour[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// The eight basic ANSI colours that come nearest to text colours 0-7.
constexpr short kAnsiOfColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What a signal handler needs to give the terminal back. A signal can come
// at any moment, so this is the one piece of state outside the backend
// object: prepared once, then only read by the handler.
struct RestoreState {
  termios savedTermios{};
  char resetBytes[512] = {};
  std::size_t resetLength = 0;
  volatile std::sig_atomic_t armed = 0;
};
RestoreState restoreState;

void WriteAllRaw(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: tcsetattr and write only.
void RestoreTerminalNow() {
  if (!restoreState.armed) return;
  restoreState.armed = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &restoreState.savedTermios);
  WriteAllRaw(restoreState.resetBytes, restoreState.resetLength);
}

extern "C" void RestoreAndExit(int signalNumber) {
  RestoreTerminalNow();
  ::_exit(128 + signalNumber);
}

extern "C" void RestoreAtExit() { RestoreTerminalNow(); }

void AppendCapability(std::string& out, const char* name) {
  const char* value = tigetstr(name);
  if (value != nullptr && value != reinterpret_cast<const char*>(-1)) out += value;
}

std::string TooSmallMessage(int cols, int rows) {
  return "QX needs a window of at least 80 columns by 25 lines. Please make this window larger. This window has " +
         std::to_string(cols) + " columns and " + std::to_string(rows) + " lines.";
}

// The message broken into lines of at most width characters at blanks.
std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(std::optional<PictureProtocol> forced);
  ~TerminalBackend() override;

  void Present(const ScreenModel& model) override;
  std::string PollKey() override;
  std::string WaitKey() override;
  void Beep() override;
  void Leave() override;

 private:
  void WriteLastScreen(const ScreenModel& model);
  enum class Colours { k256, k8, kNone };

  void AskTerminal();
  void StartCurses();
  void PrepareRestore();
  void Resume();

  // Input.
  void ReadInput(int waitMs);
  int EscWaitLeftMs() const;
  std::string TakeKey();
  [[noreturn]] void EndProgram();

  // Window size.
  bool WindowChanged();
  bool LargeEnough() const { return rows_ >= kRows && cols_ >= kCols; }
  void WaitForLargeWindow();
  void CheckWindow();

  // Output.
  void Draw(const ScreenModel& model, bool full);
  void DrawText(const ScreenModel& model);
  void DrawBraille(const ScreenModel& model);
  bool DrawImage(const ScreenModel& model, bool full);
  void PutCell(int row, int col, char32_t ch, int fg, int bg);
  void RemovePictures();

  KeyDecoder decoder_;
  PictureProtocol protocol_ = PictureProtocol::kBraille;
  std::optional<CellSizePx> cellSize_;
  std::string earlyInput_;  // bytes read while asking the terminal
  SCREEN* screen_ = nullptr;
  bool active_ = false;
  bool utf8_ = false;
  Colours colours_ = Colours::kNone;
  int pairBase_ = 1;  // 0 on terminals with only 64 colour pairs
  int rows_ = 0;
  int cols_ = 0;
  Clock::time_point lastByteAt_{};

  std::optional<ScreenModel> lastModel_;  // what a resize repaints
  int shownMode_ = 0;
  bool imageShown_ = false;  // a sixel or kitty image is on the screen
  int imageMode_ = 0;
  std::vector<std::uint8_t> imagePixels_;
};

TerminalBackend::TerminalBackend(std::optional<PictureProtocol> forced) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "QX must be started in a terminal window: its standard input and standard output are not a terminal.");
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  ::tcgetattr(STDIN_FILENO, &restoreState.savedTermios);
  if (forced) {
    protocol_ = *forced;
  } else {
    AskTerminal();
  }
  StartCurses();
  PrepareRestore();
  // Keys typed while the terminal was asked; its answers are dropped here.
  for (char c : earlyInput_) decoder_.Feed(static_cast<std::uint8_t>(c));
  lastByteAt_ = Clock::now();
}

TerminalBackend::~TerminalBackend() {
  Leave();
  if (screen_ != nullptr) delscreen(screen_);
}

void TerminalBackend::AskTerminal() {
  termios raw = restoreState.savedTermios;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  const std::string queries = TerminalQueries();
  WriteAllRaw(queries.data(), queries.size());

  TerminalAnswers answers;
  const Clock::time_point deadline = Clock::now() + kQueryTimeout;
  while (!answers.complete) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) break;
    earlyInput_.append(buffer, static_cast<std::size_t>(got));
    answers = ParseTerminalAnswers(earlyInput_);
  }
  // A terminal that knows no kitty query may have printed it: wipe the line.
  WriteAllRaw("\r\x1b[K", 4);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &restoreState.savedTermios);
  protocol_ = ChooseProtocol(answers);
  cellSize_ = answers.cellSize;
  winsize window{};
  if (!cellSize_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0) {
    cellSize_ = CellSizeFromWindow(window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel);
  }
}

void TerminalBackend::StartCurses() {
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("QX cannot use this terminal: the terminal type \"") +
                             (term != nullptr ? term : "") + "\" is unknown to the terminal database.");
  }
  set_term(screen_);
  active_ = true;
  raw();
  noecho();
  nonl();
  // Keys are decoded from the raw bytes by the KeyDecoder, not by ncurses.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  curs_set(0);

  if (has_colors()) {
    start_color();
    if (COLORS >= 256 && COLOR_PAIRS >= 1 + 16 * 8) {
      colours_ = Colours::k256;
      for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          init_pair(static_cast<short>(1 + fg * 8 + bg), kXterm256OfColour[fg], kXterm256OfColour[bg]);
        }
      }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours_ = Colours::k8;
      pairBase_ = COLOR_PAIRS >= 65 ? 1 : 0;
      for (int fg = 0; fg < 8; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          const int pair = pairBase_ + fg * 8 + bg;
          if (pair > 0) init_pair(static_cast<short>(pair), kAnsiOfColour[fg], kAnsiOfColour[bg]);
        }
      }
    }
  }
  WindowChanged();
}

void TerminalBackend::PrepareRestore() {
  std::string reset;
  if (protocol_ == PictureProtocol::kKitty) reset += KittyDeletePictures();
  if (protocol_ == PictureProtocol::kSixel) reset += "\x1b[?80l";
  AppendCapability(reset, "sgr0");
  AppendCapability(reset, "cnorm");
  AppendCapability(reset, "rmcup");
  const std::size_t length = std::min(reset.size(), sizeof restoreState.resetBytes);
  std::memcpy(restoreState.resetBytes, reset.data(), length);
  restoreState.resetLength = length;

  static bool handlersInstalled = false;
  if (!handlersInstalled) {
    handlersInstalled = true;
    struct sigaction action {};
    action.sa_handler = RestoreAndExit;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signalNumber, &action, nullptr);
    std::atexit(RestoreAtExit);
  }
  restoreState.armed = 1;
}

void TerminalBackend::Resume() {
  // ncurses takes the terminal back with the next refresh.
  active_ = true;
  restoreState.armed = 1;
  clearok(curscr, TRUE);
  imageShown_ = false;
}

void TerminalBackend::Leave() {
  if (!active_) return;
  RemovePictures();
  if (protocol_ == PictureProtocol::kSixel) WriteAllRaw("\x1b[?80l", 6);
  curs_set(1);
  attrset(A_NORMAL);
  endwin();
  active_ = false;
  restoreState.armed = 0;
  if (lastModel_ && lastModel_->mode == 0) WriteLastScreen(*lastModel_);
}

void TerminalBackend::WriteLastScreen(const ScreenModel& model) {
  // The full-screen picture goes away with the terminal's alternate screen;
  // the text it ended with (a closing line, an error report) is written once
  // more on the ordinary screen, as it would have stayed on the PC's screen.
  std::string rows = model.ToString();
  rows.erase(rows.find_last_not_of('\n') + 1);  // no blank rows at the end
  if (rows.empty()) return;
  std::string text;
  for (char ch : rows) {
    if (ch == '\n') {
      text += "\r\n";
    } else {
      text += ch >= 32 && ch <= 126 ? ch : ' ';
    }
  }
  text += "\r\n";
  WriteAllRaw(text.data(), text.size());
}

void TerminalBackend::Beep() {
  if (active_) beep();
}

// ---- Input ----

int TerminalBackend::EscWaitLeftMs() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastByteAt_ + kEscTimeout - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void TerminalBackend::ReadInput(int waitMs) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&input, 1, waitMs);
  if (ready > 0) {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) decoder_.Feed(static_cast<std::uint8_t>(buffer[i]));
      lastByteAt_ = Clock::now();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      EndProgram();  // the terminal has gone away
    }
  }
  if (decoder_.AwaitingMore() && EscWaitLeftMs() == 0) decoder_.TimeoutElapsed();
}

void TerminalBackend::EndProgram() {
  Leave();
  throw ProgramEnd{};
}

std::string TerminalBackend::TakeKey() {
  const auto input = decoder_.Next();
  if (!input) return "";
  if (input->kind == DecodedInput::Kind::kInterrupt) EndProgram();
  return input->key;
}

std::string TerminalBackend::PollKey() {
  if (std::string key = TakeKey(); !key.empty()) return key;
  CheckWindow();
  ReadInput(0);
  // The rest of an escape sequence follows within the Esc timeout; waiting
  // for it here keeps a lone Esc from being lost between two polls.
  while (decoder_.AwaitingMore()) ReadInput(EscWaitLeftMs());
  return TakeKey();
}

std::string TerminalBackend::WaitKey() {
  while (true) {
    if (std::string key = TakeKey(); !key.empty()) return key;
    CheckWindow();
    ReadInput(decoder_.AwaitingMore() ? EscWaitLeftMs() : kIdleWakeMs);
  }
}

// ---- Window size ----

bool TerminalBackend::WindowChanged() {
  winsize size{};
  int rows = LINES;
  int cols = COLS;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
  if (rows == rows_ && cols == cols_) return false;
  rows_ = rows;
  cols_ = cols;
  resize_term(rows, cols);
  return true;
}

void TerminalBackend::WaitForLargeWindow() {
  RemovePictures();
  imageShown_ = false;
  bool drawn = false;
  while (!LargeEnough()) {
    if (!drawn) {
      attrset(A_NORMAL);
      erase();
      const auto lines = WrapWords(TooSmallMessage(cols_, rows_), cols_);
      for (int i = 0; i < static_cast<int>(lines.size()) && i < rows_; ++i) mvaddstr(i, 0, lines[i].c_str());
      curs_set(0);
      clearok(curscr, TRUE);
      refresh();
      drawn = true;
    }
    ReadInput(kIdleWakeMs);
    // Keys typed at a screen the user cannot see are dropped; Ctrl-C still ends.
    while (!TakeKey().empty()) {
    }
    if (WindowChanged()) drawn = false;
  }
}

void TerminalBackend::CheckWindow() {
  if (!WindowChanged() && LargeEnough()) return;
  WaitForLargeWindow();
  if (lastModel_) Draw(*lastModel_, /*full=*/true);
}

// ---- Output ----

void TerminalBackend::Present(const ScreenModel& model) {
  if (!active_) Resume();
  lastModel_ = model;
  bool full = WindowChanged();
  if (!LargeEnough()) {
    WaitForLargeWindow();
    full = true;
  }
  Draw(model, full);
}

void TerminalBackend::Draw(const ScreenModel& model, bool full) {
  if (full) {
    clearok(curscr, TRUE);
    imageShown_ = false;
  }
  if (model.mode == 0) {
    if (shownMode_ != 0) {
      // Nothing of the picture may stay: repaint every cell.
      RemovePictures();
      clearok(curscr, TRUE);
    }
    DrawText(model);
  } else if (protocol_ == PictureProtocol::kBraille || !DrawImage(model, full)) {
    DrawBraille(model);
  }
  shownMode_ = model.mode;
}

void TerminalBackend::PutCell(int row, int col, char32_t ch, int fg, int bg) {
  const bool blink = fg >= 16;
  fg &= 15;
  bg &= 7;
  attr_t attrs = blink ? A_BLINK : A_NORMAL;
  int pair = 0;
  switch (colours_) {
    case Colours::k256:
      pair = 1 + fg * 8 + bg;
      break;
    case Colours::k8:
      pair = pairBase_ + (fg & 7) * 8 + bg;
      if (fg >= 8) attrs |= A_BOLD;
      if (pair == 0 && fg == 0) ch = U' ';  // black on black, where pair 0 is fixed
      break;
    case Colours::kNone:
      if (bg != 0) attrs |= A_REVERSE;
      if (fg >= 8) attrs |= A_BOLD;
      break;
  }
  if (!utf8_ && ch >= 0x80) ch = (ch >= 0x2800 && ch <= 0x28FF) ? U':' : U'?';
  wchar_t text[2] = {static_cast<wchar_t>(ch), L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attrs, static_cast<short>(pair), nullptr);
  mvadd_wch(row - 1, col - 1, &cell);
}

void TerminalBackend::DrawText(const ScreenModel& model) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.At(row, col);
      PutCell(row, col, UnicodeOfPcCharacter(static_cast<unsigned char>(cell.ch)), cell.fg, cell.bg);
    }
  }
  if (model.cursorVisible) {
    move(model.cursorRow - 1, std::min(model.cursorCol, kCols) - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TerminalBackend::DrawBraille(const ScreenModel& model) {
  const auto picture = BraillePicture(model);
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const PictureCell& cell = picture[static_cast<std::size_t>(row - 1) * kCols + (col - 1)];
      PutCell(row, col, cell.ch, cell.fg, cell.bg);
    }
  }
  curs_set(0);
  refresh();
}

bool TerminalBackend::DrawImage(const ScreenModel& model, bool full) {
  const Framebuffer& fb = model.framebuffer;
  if (!full && imageShown_ && imageMode_ == model.mode && imagePixels_ == fb.pixels) return true;
  std::string bytes;
  if (protocol_ == PictureProtocol::kSixel) {
    bytes = SixelPicture(fb, model.mode, SizeOnCells(fb.widthPx, fb.heightPx, cellSize_));
  } else if (!fb.Empty()) {
    const std::string png = EncodePng(fb, model.mode);
    if (!png.empty()) bytes = KittyDeletePictures() + KittyPicture(png);
  }
  if (bytes.empty()) return false;
  // ncurses is told the screen is blank, so it never paints over the image
  // and a later text screen repaints every cell.
  attrset(A_NORMAL);
  erase();
  curs_set(0);
  refresh();
  WriteAllRaw(bytes.data(), bytes.size());
  imageShown_ = true;
  imageMode_ = model.mode;
  imagePixels_ = fb.pixels;
  return true;
}

void TerminalBackend::RemovePictures() {
  if (protocol_ == PictureProtocol::kKitty && active_) {
    const std::string bytes = KittyDeletePictures();
    WriteAllRaw(bytes.data(), bytes.size());
  }
  imageShown_ = false;
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(std::nullopt); }

std::unique_ptr<Backend> MakeTerminalBackendForTest(PictureProtocol protocol) {
  return std::make_unique<TerminalBackend>(protocol);
}

}  // namespace qx
