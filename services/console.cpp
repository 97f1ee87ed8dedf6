#include "services/console.h"

#include <unistd.h>

#include <filesystem>

#include "services/errors.h"
#include "services/file_type.h"
#include "services/numbers.h"

namespace qx {

namespace {

void ExecProgram(const std::string& path, const std::string& name) {
  std::vector<char*> argv{const_cast<char*>(name.c_str()), nullptr};
  ::execv(path.c_str(), argv.data());
}

}  // namespace

Console::Console(Backend& backend)
    : backend_(backend), text_(model_, [this] { backend_.Beep(); }), starter_(ExecProgram) {
  for (auto& cell : model_.cells) cell = Cell{};
  backend_.ConnectKeyboard(keyboard_);
}

Console::~Console() { backend_.DisconnectKeyboard(keyboard_); }

Backend& Console::GetBackend() {
  // Several consoles may take turns on one backend (a test's fresh one):
  // the keys go to the keyboard of the console that uses it.
  backend_.ConnectKeyboard(keyboard_);
  return backend_;
}

// --- Step boundaries and keys -------------------------------------------------

void Console::PumpKeys() {
  // Keys typed while the program computes are gathered into the keyboard
  // here, so that an F1 press is noticed at once; the others wait their
  // turn in order.
  while (GetBackend().PollKeys()) {
  }
}

void Console::StepCheck() {
  if (!keyboard_.F1TrapOn()) return;
  PumpKeys();
  if (keyboard_.TakeF1Press()) throw Interruption{};
}

std::string Console::TakeKey(KeyWait wait) {
  for (;;) {
    // The screen is shown only when the program is really about to wait:
    // keys already typed (a paste) are taken without a present each.
    if (keyboard_.Empty() && !GetBackend().PollKeys()) {
      if (wait == KeyWait::kReturnAtOnce) return "";
      GetBackend().Present(model_);
      // Keys read while the screen was shown are waiting already.
      if (keyboard_.Empty()) GetBackend().WaitKeys();
    }
    const std::string key = keyboard_.NextKey();
    // Nothing: the key typed was an F1 the trap took away.
    if (key.empty()) continue;
    if (wait == KeyWait::kWaitForKey) keyboard_.RecordTaken(key);
    if (key == keys::kCtrlP) {
      KeepScreen();
      continue;
    }
    // The reading position belonged to the wait that is over.
    model_.readingPosition.reset();
    return key;
  }
}

void Console::KeepScreen() {
  // The screen as the user sees it: what waits for a key was presented.
  const bool kept = keeper_.Keep(model_);
  backend_.Beep();
  if (!kept) backend_.Beep();
}

void Console::SetReadingPosition(int row, int col) {
  model_.readingPosition = ReadingPosition{std::clamp(row, 1, kRows), std::clamp(col, 1, kCols)};
}

void Console::DescribeScreen(const std::vector<std::string>& sentences) {
  model_.description = DescriptionLines(sentences);
}

void Console::ForgetWhatTheScreenShowed() {
  keeper_.ClearExtras();
  model_.readingPosition.reset();
  model_.description.clear();
}

std::string Console::InKey() {
  StepCheck();
  return TakeKey(KeyWait::kReturnAtOnce);
}

std::string Console::WaitKey() {
  StepCheck();
  return TakeKey(KeyWait::kWaitForKey);
}

void Console::Beep() {
  StepCheck();
  backend_.Beep();
}

void Console::Flush() { GetBackend().Present(model_); }

// --- Text screen --------------------------------------------------------------

void Console::Cls() {
  StepCheck();
  ForgetWhatTheScreenShowed();
  if (GraphicsMode()) graphics_.ClearViewport(model_.framebuffer, text_.BackgroundIndex());
  text_.Clear(graphics_.Viewport());
}

void Console::Locate(std::optional<int> row, std::optional<int> col, StepPosition where) {
  StepCheck();
  text_.Locate(row, col, where);
}

void Console::Color(int fg, int bg, StepPosition where) {
  StepCheck();
  text_.SetColours(fg, bg, where);
}

void Console::Screen(int mode, StepPosition where) {
  StepCheck();
  if (mode != 0 && mode != 2 && mode != 8 && mode != 9) Fail(err::kIllegalFunctionCall, where);
  ForgetWhatTheScreenShowed();
  model_.mode = mode;
  int fg = 7;
  if (mode == 0) {
    model_.framebuffer = Framebuffer{};
  } else {
    graphics_.Reset(model_.framebuffer, mode, where);
    fg = graphics_.DefaultColour();
  }
  text_.Reset(fg);
}

// --- Printing -------------------------------------------------------------------

void Console::Print(std::string_view text) {
  StepCheck();
  text_.Print(text);
}

void Console::PrintNumber(double value) { Print(NumberText(value) + " "); }

void Console::PrintWithTemplate(std::string_view templateText, const std::vector<TemplateItem>& items,
                                StepPosition where) {
  Print(FormatWithTemplate(templateText, items, where));
}

void Console::NewLine() {
  StepCheck();
  text_.LineFeed();
}

void Console::PrintLine(std::string_view text) {
  Print(text);
  NewLine();
}

void Console::NextZone() {
  StepCheck();
  text_.NextZone();
}

void Console::TabTo(int column) {
  StepCheck();
  text_.TabTo(column);
}

void Console::Blanks(int count) {
  StepCheck();
  text_.Blanks(count);
}

// --- Line input -----------------------------------------------------------------

std::string Console::ReadLine(std::string_view prompt, QuestionMark questionMark, AfterEnter afterEnter) {
  StepCheck();
  Print(prompt);
  if (questionMark == QuestionMark::kShown) Print("? ");
  TypedLine line(text_);
  model_.cursorVisible = true;
  for (std::string key = TakeKey(KeyWait::kWaitForKey); key != keys::kEnter; key = TakeKey(KeyWait::kWaitForKey)) {
    line.Edit(key);
  }
  model_.cursorVisible = false;
  if (afterEnter == AfterEnter::kNextLine) text_.LineFeed();
  fields_ = FieldReader(line.Text());
  // The line is complete; an F1 press taken during it is acted on now.
  StepCheck();
  return line.Text();
}

void Console::WaitForReturn(std::string_view prompt) { ReadLine(prompt, QuestionMark::kNone); }

float Console::NextNumber(StepPosition where) { return Single(fields_.NextNumber(where), where); }

double Console::NextDouble(StepPosition where) { return Checked(fields_.NextNumber(where), where); }

std::string Console::NextText() { return fields_.NextText(); }

// --- Graphics -------------------------------------------------------------------

void Console::RequireGraphics(StepPosition where) const {
  if (!GraphicsMode()) Fail(err::kIllegalFunctionCall, where);
}

void Console::Viewport(int x1, int y1, int x2, int y2, StepPosition where) {
  StepCheck();
  RequireGraphics(where);
  graphics_.SetViewport(x1, y1, x2, y2, where);
}

void Console::Window(double x1, double y1, double x2, double y2, StepPosition where) {
  StepCheck();
  RequireGraphics(where);
  graphics_.SetWindow(x1, y1, x2, y2, where);
}

void Console::Line(std::optional<WorldPoint> from, WorldPoint to, std::optional<int> colour, LineShape shape,
                   std::optional<std::uint16_t> style, StepPosition where) {
  StepCheck();
  RequireGraphics(where);
  graphics_.Line(model_.framebuffer, from, to, colour, shape, style, where);
}

void Console::Point(WorldPoint p, std::optional<int> colour, StepPosition where) {
  StepCheck();
  RequireGraphics(where);
  graphics_.Point(model_.framebuffer, p, colour, where);
}

// --- File channel #1 ----------------------------------------------------------

void Console::Open(char mode, const std::string& fileName, StepPosition where) {
  StepCheck();
  file_.Open(mode, fileName, where);
}

double Console::ReadNumberFromFile(StepPosition where) {
  StepCheck();
  return file_.ReadNumber(where);
}

void Console::WriteNumberToFile(double value, StepPosition where) {
  StepCheck();
  file_.WriteNumber(value, where);
}

void Console::CloseFiles(StepPosition where) { file_.CloseOrFail(where); }

// --- Program ----------------------------------------------------------------------

void Console::Clear() {
  file_.Close();  // what could not be written is lost with the reset
  SetF1Trap(false);
}

void Console::End() {
  Clear();
  throw ProgramEnd{};
}

void Console::RunProgram(const std::string& name, StepPosition where) {
  StepCheck();
  Clear();
  const std::string path = ResolveProgramPath(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), X_OK) != 0) {
    FailToStart(name, where);
  }
  GetBackend().Present(model_);
  backend_.HandOver();
  starter_(path, name);
  // Only reached when the program could not be started.
  FailToStart(name, where);
}

void Console::PrintErrorReport(int number, std::string_view position, std::string_view explanation) {
  text_.PutOwnLines(ErrorReportLine(number, position));
  if (!explanation.empty()) text_.PutOwnLines(explanation);
}

}  // namespace qx
