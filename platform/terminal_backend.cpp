#include "platform/terminal_backend.h"

#include <langinfo.h>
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
#include "platform/picture_presenter.h"
#include "platform/picture_scale.h"
#include "platform/terminal_input.h"
#include "platform/terminal_session.h"
#include "platform/text_presenter.h"
#include "services/errors.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

// What the terminfo entry says the terminal can do, and the bytes to take
// and give back its full screen.
struct TerminalType {
  TextTerminal text;
  std::string enter;  // alternate screen
  std::string leave;  // the plain state, the cursor shown, the ordinary screen
  bool multiplexer = false;
};

std::string Capability(const char* name, const char* fallback) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
  return value;
}

bool InsideMultiplexer() {
  const char* term = std::getenv("TERM");
  const std::string type = term != nullptr ? term : "";
  return std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr || type.rfind("screen", 0) == 0 ||
         type.rfind("tmux", 0) == 0;
}

// Reads the terminal's type before anything is written to it. A terminal
// that cannot place its cursor cannot show a full screen at all.
TerminalType ReadTerminalType() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "QX must be started in a terminal window: its standard input and standard output are not a terminal.");
  }
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  int status = 0;
  if (name.empty()) {
    throw std::runtime_error(
        "QX cannot use this terminal: TERM is not set, so its type is unknown; set TERM to the terminal's type "
        "(such as xterm-256color).");
  }
  if (setupterm(name.c_str(), STDOUT_FILENO, &status) != OK) {
    throw std::runtime_error("QX cannot use this terminal: the terminal type \"" + name +
                             "\" is unknown to the terminal database.");
  }
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
    throw std::runtime_error("QX needs a terminal that can place its cursor, and the terminal type \"" + name +
                             "\" cannot; start QX in a terminal window such as xterm.");
  }
  TerminalType type;
  // Only the character set is taken from the locale: numbers are written
  // with a full stop whatever it says, and loading its other parts was a
  // dozen files read at every start.
  std::setlocale(LC_CTYPE, "");
  const int colours = tigetnum("colors");
  type.text.colours = colours >= 256 ? 256 : colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
  type.text.backgroundColourErase = tigetflag("bce") > 0;
  type.text.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  type.enter = Capability("smcup", "");
  // A string cut short by a signal is ended first (ST), then the plain
  // state, the cursor and the ordinary screen.
  type.leave = "\x1b\\" + Capability("sgr0", "\x1b[0m") + Capability("cnorm", "\x1b[?25h") + Capability("rmcup", "");
  type.multiplexer = InsideMultiplexer();
  return type;
}

std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> wrapped;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      wrapped.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word.substr(0, static_cast<std::size_t>(std::max(width, 1)));
  }
  if (!line.empty()) wrapped.push_back(line);
  return wrapped;
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(std::optional<PictureProtocol> forced);
  ~TerminalBackend() override;

  void Present(const ScreenModel& model) override;
  bool PollKeys() override;
  void WaitKeys() override;
  void Beep() override;
  void Leave() override;
  void HandOver() override;

 private:
  // Input.
  void Read(int timeoutMs, bool wakeOnEvents = true);
  void Receive(DecodedInput input);
  void Answer(const std::string& sequence);
  void EndWhenInterrupted();
  void WaitForAnswers();
  void DropAnswersDue();
  bool HandleEvents();
  void ForgetScreen();

  // Output.
  void Draw(const ScreenModel& model);
  TextGrid CharacterPicture(const ScreenModel& model) const;
  void WaitForLargeWindow();
  bool LargeEnough() const { return window_.cols >= kCols && window_.rows >= kRows; }
  PictureProtocol Protocol() const;
  std::optional<CellSizePx> CellSize() const;
  // A sixel picture of the graphics screen fits within what the terminal
  // shows; where it does not, characters show the screen.
  bool SixelFits(const ScreenModel& model) const;
  void UpdateLeaveBytes();
  void GiveBack(bool keepLastScreen);
  void WriteLastScreen(const ScreenModel& model);

  TerminalType type_;
  TerminalSession session_;
  KeyDecoder decoder_;
  TerminalProbe probe_;
  std::optional<PictureProtocol> forced_;
  TextPresenter text_;
  std::optional<PicturePresenter> pictures_;
  std::optional<PictureProtocol> picturesProtocol_;
  bool pictureShown_ = false;
  TerminalSession::WindowSize window_;
  long keysHanded_ = 0;       // to the keyboard, counted to tell a wait that one came
  bool keysDropped_ = false;  // keys typed now go nowhere (a screen the user cannot see)
  bool interrupted_ = false;  // Ctrl-C read: the program ends at once
  bool inputClosed_ = false;  // the terminal has gone away
  bool dropping_ = false;     // answers are read only to be dropped
  bool ending_ = false;       // nothing more is drawn
  // A present waits for the answers due and draws once they are in.
  bool awaitingAnswers_ = false;
  bool lastScreenWritten_ = false;
  std::optional<ScreenModel> lastModel_;
};

TerminalBackend::TerminalBackend(std::optional<PictureProtocol> forced)
    : type_(ReadTerminalType()),
      decoder_([this](DecodedInput input) { Receive(std::move(input)); }),
      forced_(forced),
      text_(type_.text) {
  // The session holds the terminal from here on: raw mode, and every
  // signal restores it. The questions go out before the alternate screen
  // is taken, so a terminal that shows what it does not understand shows it
  // on the line that is wiped at once.
  UpdateLeaveBytes();
  if (!forced_ || *forced_ == PictureProtocol::kSixel || *forced_ == PictureProtocol::kKitty) {
    // The answers are due before the questions go out, so that a signal
    // that ends the program right after them still finds them due.
    probe_.Asked(Clock::now());
    decoder_.ExpectAnswers(true);
    session_.AnswersDueUntil(probe_.Deadline());
    session_.Write(TerminalProbe::Questions(type_.multiplexer) + "\r\x1b[K");
  }
  session_.Hold();
  window_ = session_.Window();
}

TerminalBackend::~TerminalBackend() { GiveBack(true); }

// ---- Input ----

void TerminalBackend::Read(int timeoutMs, bool wakeOnEvents) {
  if (!ReadInput(session_, decoder_, timeoutMs, wakeOnEvents)) {
    // The terminal has gone away: nothing more can be shown or typed.
    ending_ = true;
    interrupted_ = true;
    inputClosed_ = true;
  }
  decoder_.ExpectAnswers(probe_.Waiting(Clock::now()));
}

// Each input the decoder makes, the moment it is made: a key goes to the console's
// keyboard (the one queue of typed keys), Ctrl-C ends the program at the
// next look at the keyboard and no key after it counts, Ctrl-Z stops it as the shell's job
// control expects (the session gives the terminal back while stopped, and
// the resume draws the screen again), answers go to the probe, and a
// character the PC's character set lacks rings the bell. On the
// headless console Ctrl-Z stays a key.
void TerminalBackend::Receive(DecodedInput input) {
  switch (input.kind) {
    case DecodedInput::Kind::kKey:
      if (input.text == "\x1a") {
        ::raise(SIGTSTP);
        break;
      }
      if (interrupted_ || keysDropped_) break;
      Typed(std::move(input.text));
      ++keysHanded_;
      break;
    case DecodedInput::Kind::kInterrupt:
      interrupted_ = true;
      break;
    case DecodedInput::Kind::kAnswer:
      Answer(input.text);
      break;
    case DecodedInput::Kind::kNoCharacter:
      // The PC's keyboard could not type it: a bell, as its keyboard gives
      // for a key it cannot take, and nothing goes to the keyboard.
      if (interrupted_ || keysDropped_) break;
      Beep();
      break;
  }
}

void TerminalBackend::Answer(const std::string& sequence) {
  const PictureProtocol before = Protocol();
  const bool synchronizedBefore = probe_.SynchronizedOutput();
  const auto cellBefore = CellSize();
  const auto limitBefore = probe_.SixelLimit();
  probe_.Answer(sequence);
  if (probe_.Complete()) decoder_.ExpectAnswers(false);
  if (!probe_.AnswersDue(Clock::now())) session_.AnswersDueUntil(std::nullopt);
  if (Protocol() != before || probe_.SynchronizedOutput() != synchronizedBefore) UpdateLeaveBytes();
  // A late answer still counts: a picture already shown in braille, or at
  // the old cell size or limit, is drawn again the new way, on a cleared
  // window. A present waiting for the answers draws it itself, once.
  const bool changed = Protocol() != before || CellSize() != cellBefore || probe_.SixelLimit() != limitBefore;
  if (changed && lastModel_ && lastModel_->mode != 0 && !ending_ && !dropping_) {
    ForgetScreen();
    if (!awaitingAnswers_) Draw(*lastModel_);
  }
}

void TerminalBackend::EndWhenInterrupted() {
  if (interrupted_) {
    ending_ = true;
    throw ProgramEnd{};
  }
}

// The answers still due: those to the start-up questions, or to the size
// questions asked again after a window change, whose new cell size and
// largest picture the picture is drawn with (drawn before they come, it
// would be drawn a second time when they do). A window change meanwhile
// asks again.
void TerminalBackend::WaitForAnswers() {
  awaitingAnswers_ = true;
  while (probe_.AnswersDue(Clock::now()) && !interrupted_) {
    Read(MsUntil(probe_.Deadline()));
    HandleEvents();
  }
  awaitingAnswers_ = false;
}

// Answers still on their way when the terminal is given back would be read
// by whatever reads it next: the shell would show "1;2c" on its prompt and
// run it on ENTER. So they are awaited (up to the device attributes that
// end them, within the cap) and dropped, however the program ends. A
// terminal that has answered costs no wait.
void TerminalBackend::DropAnswersDue() {
  dropping_ = true;
  while (probe_.AnswersDue(Clock::now()) && !inputClosed_) Read(MsUntil(probe_.Deadline()), false);
  dropping_ = false;
}

// A resume or a window change: true when the screen must be drawn anew.
bool TerminalBackend::HandleEvents() {
  const bool resumed = session_.TakeResumed();
  const bool changed = session_.TakeWindowChanged();
  if (!resumed && !changed) return false;
  if (resumed) session_.Hold();
  const TerminalSession::WindowSize window = session_.Window();
  const bool resized = window.cols != window_.cols || window.rows != window_.rows ||
                       window.widthPx != window_.widthPx || window.heightPx != window_.heightPx;
  window_ = window;
  if (resized && probe_.Complete() && !type_.multiplexer) {
    probe_.Asked(Clock::now());
    session_.AnswersDueUntil(probe_.Deadline());
    session_.Write(TerminalProbe::SizeQuestions());
  }
  // Pictures do not survive a resize in several terminals, nor a stop:
  // everything is drawn again.
  ForgetScreen();
  return true;
}

void TerminalBackend::ForgetScreen() {
  text_.Forget();
  if (pictures_) pictures_->Forget();
}

bool TerminalBackend::PollKeys() {
  EndWhenInterrupted();
  const long before = keysHanded_;
  if (HandleEvents() && lastModel_) Present(*lastModel_);
  Read(0);
  // The rest of a key's escape sequence follows within the Esc wait;
  // waiting for it here keeps a lone Esc from being lost between two polls.
  while (decoder_.AwaitingMore() && !interrupted_) {
    const int left = MsUntil(decoder_.Deadline());
    if (left > KeyDecoder::kEscWait.count()) break;
    Read(left);
  }
  EndWhenInterrupted();
  return keysHanded_ != before;
}

void TerminalBackend::WaitKeys() {
  const long before = keysHanded_;
  while (true) {
    EndWhenInterrupted();
    if (keysHanded_ != before) return;
    if (HandleEvents() && lastModel_) Present(*lastModel_);
    Read(MsUntil(decoder_.Deadline()));
  }
}

void TerminalBackend::Beep() {
  if (session_.Held()) session_.Write("\a");
}

// ---- Output ----

PictureProtocol TerminalBackend::Protocol() const {
  PictureProtocol protocol = forced_ ? *forced_ : probe_.Protocol();
  // Braille needs a character set that has it.
  if (protocol == PictureProtocol::kBraille && !type_.text.utf8) protocol = PictureProtocol::kText;
  return protocol;
}

bool TerminalBackend::SixelFits(const ScreenModel& model) const {
  const PictureSize native{model.framebuffer.widthPx, model.framebuffer.heightPx};
  return FitPicture(native, CellSize(), probe_.SixelLimit()).has_value();
}

std::optional<CellSizePx> TerminalBackend::CellSize() const {
  if (auto cell = probe_.CellSize(window_.cols, window_.rows)) return cell;
  return CellSizeFromWindow(window_.cols, window_.rows, window_.widthPx, window_.heightPx);
}

void TerminalBackend::UpdateLeaveBytes() {
  std::string leave;
  if (Protocol() == PictureProtocol::kKitty) leave += KittyDeletePictures();
  if (probe_.SynchronizedOutput()) leave += "\x1b[?2026l";
  session_.SetScreenBytes(type_.enter, leave + type_.leave);
}

void TerminalBackend::Present(const ScreenModel& model) {
  lastModel_ = model;
  if (ending_) return;
  if (!session_.Held()) {
    // Back from a program that could not be started: the screen again.
    session_.Hold();
    ForgetScreen();
    pictureShown_ = false;
  }
  HandleEvents();
  // A graphics screen is drawn once the answers due are in (the sizes it
  // is drawn at); the window made large enough may have asked again.
  do {
    if (!LargeEnough()) WaitForLargeWindow();
    if (model.mode != 0) WaitForAnswers();
  } while (!LargeEnough());
  Draw(model);
}

// A graphics screen in characters: braille, or ASCII where the character
// set has no braille or the ASCII pictures were asked for.
TextGrid TerminalBackend::CharacterPicture(const ScreenModel& model) const {
  const bool ascii = Protocol() == PictureProtocol::kText || !type_.text.utf8;
  const auto picture = Protocol() == PictureProtocol::kWords ? WordsPicture(model, type_.text.utf8)
                       : ascii                               ? TextPicture(model)
                                                             : BraillePicture(model);
  TextGrid grid;
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = {picture[i].ch, picture[i].fg, picture[i].bg};
  return grid;
}

// The order of one present: the text presenter (the cells, or blank under
// a picture), then the picture presenter (the picture or its changed
// cells), then one write.
void TerminalBackend::Draw(const ScreenModel& model) {
  if (!LargeEnough()) return;
  const TextPlacement placement = CentredPlacement(window_.cols, window_.rows);
  const PictureProtocol protocol = Protocol();
  const bool image = model.mode != 0 &&
                     (protocol == PictureProtocol::kKitty || (protocol == PictureProtocol::kSixel && SixelFits(model)));
  std::string out;
  if (!image) {
    if (pictureShown_) {
      out += pictures_->Remove();
      pictureShown_ = false;
      text_.Forget();
    }
    TextGrid grid;
    if (model.mode == 0) {
      for (std::size_t i = 0; i < grid.size(); ++i) {
        const Cell& cell = model.cells[i];
        const auto code = static_cast<unsigned char>(cell.ch);
        grid[i] = {type_.text.utf8 ? UnicodeOfPcCharacter(code) : static_cast<char32_t>(AsciiOfPcCharacter(code)),
                   cell.fg, cell.bg};
      }
    } else {
      grid = CharacterPicture(model);
    }
    // The cursor goes last where a reader looks, shown only at a line
    // input on the text screen.
    const ReadingPosition reading = model.ReadingPlace();
    out += text_.Update(grid, TextCursor{reading.row, reading.col, model.mode == 0 && model.cursorVisible}, placement);
  } else {
    if (!pictures_ || picturesProtocol_ != protocol) {
      if (pictureShown_) out += pictures_->Remove();
      pictures_.emplace(protocol);
      picturesProtocol_ = protocol;
      pictureShown_ = false;
    }
    // A picture drawn anew (the first one, or after a resume, a window
    // change or a changed cell size) goes on a cleared window: the clear
    // comes before it, never after, and takes away whatever an earlier
    // picture covered, also outside the new place of the screen.
    text_.Place(placement);
    if (!pictureShown_ || text_.ClearPending()) {
      out += text_.Clear();
      pictures_->Forget();
    }
    PicturePlacement where;
    where.originRow = placement.originRow;
    where.originCol = placement.originCol;
    where.cellSize = CellSize();
    where.synchronizedOutput = probe_.SynchronizedOutput();
    where.windowRows = window_.rows;
    where.blackFill = text_.BlackArea(placement);
    where.sixelLimit = probe_.SixelLimit();
    out += pictures_->Update(model, where);
    if (pictures_->SentWhole()) text_.CellsOverwritten();
    pictureShown_ = true;
    // Rows the picture cannot cover (sixel on the terminal's last row) are
    // shown as the character pictures are.
    if (const int rows = pictures_->PictureRows(); rows < kRows) {
      out += text_.Update(CharacterPicture(model), std::nullopt, placement, rows + 1, kRows);
    }
    // A picture leaves the cursor after its last band: it is placed, hidden,
    // where a reader looks.
    if (!out.empty()) {
      const ReadingPosition reading = model.ReadingPlace();
      out += text_.PlaceHiddenCursor(reading.row, reading.col);
    }
  }
  if (!out.empty()) session_.Write(out);
}

void TerminalBackend::WaitForLargeWindow() {
  if (pictureShown_) session_.Write(pictures_->Remove());
  pictureShown_ = false;
  bool shown = false;
  while (!LargeEnough()) {
    if (!shown) {
      const std::string message =
          "QX needs a window of at least 80 columns by 25 lines. Please make this window larger. This window has " +
          std::to_string(window_.cols) + " columns and " + std::to_string(window_.rows) + " lines.";
      auto wrapped = WrapWords(message, std::max(window_.cols, 1));
      if (static_cast<int>(wrapped.size()) > window_.rows) {
        wrapped.resize(static_cast<std::size_t>(std::max(window_.rows, 0)));
      }
      session_.Write(text_.Message(wrapped));
      shown = true;
    }
    // Keys typed at a screen the user cannot see are dropped; Ctrl-C ends.
    keysDropped_ = true;
    Read(MsUntil(decoder_.Deadline()));
    keysDropped_ = false;
    EndWhenInterrupted();
    if (HandleEvents()) shown = false;
  }
  text_.Forget();
}

// ---- Leaving ----

void TerminalBackend::GiveBack(bool keepLastScreen) {
  if (!session_.Held()) return;
  DropAnswersDue();
  if (pictureShown_) session_.Write(pictures_->Remove());
  pictureShown_ = false;
  session_.Give();
  if (keepLastScreen && lastModel_ && !lastScreenWritten_) {
    WriteLastScreen(*lastModel_);
    lastScreenWritten_ = true;
  }
}

void TerminalBackend::Leave() { GiveBack(true); }

void TerminalBackend::HandOver() { GiveBack(false); }

void TerminalBackend::WriteLastScreen(const ScreenModel& model) {
  // The full screen goes away with the terminal's alternate screen; its
  // text (a closing line, an error report, also on a graphics screen) is
  // written once more on the ordinary screen, as it would have stayed on
  // the PC's screen.
  std::string rows = model.ToString();
  rows.erase(rows.find_last_not_of('\n') + 1);  // no blank rows at the end
  if (rows.empty()) return;
  std::string text;
  for (char ch : rows) {
    if (ch == '\n') {
      text += "\r\n";
      continue;
    }
    const auto code = static_cast<unsigned char>(ch);
    if (type_.text.utf8) {
      AppendUtf8(text, code < 0x20 || code == 0x7F ? U' ' : UnicodeOfPcCharacter(code));
    } else {
      text += AsciiOfPcCharacter(code);
    }
  }
  text += "\r\n";
  session_.Write(text);
}

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() {
  std::optional<PictureProtocol> forced;
  if (const char* name = std::getenv("QX_GRAPHICS"); name != nullptr && *name != '\0') {
    const std::string value = name;
    if (value == "sixel") {
      forced = PictureProtocol::kSixel;
    } else if (value == "kitty") {
      forced = PictureProtocol::kKitty;
    } else if (value == "braille") {
      forced = PictureProtocol::kBraille;
    } else if (value == "text") {
      forced = PictureProtocol::kText;
    } else if (value == "words") {
      forced = PictureProtocol::kWords;
    } else {
      throw std::runtime_error("QX_GRAPHICS must be sixel, kitty, braille, text or words, not \"" + value + "\".");
    }
  }
  return std::make_unique<TerminalBackend>(forced);
}

std::unique_ptr<Backend> MakeTerminalBackendForTest(PictureProtocol protocol) {
  return std::make_unique<TerminalBackend>(protocol);
}

}  // namespace qx
