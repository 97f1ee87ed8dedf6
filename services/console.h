// The virtual PC one program runs on, as the dialogues call it: a front
// over its devices, each in a file of its own beside it: the text screen
// (text_screen.h), the graphics screen (graphics.h), the keyboard with the
// F1 trap (keyboard.h), the file channel (file_channel.h) and the keeper
// of screens (screen_keeper.h). It adds what joins them: the step
// boundary at the start of every service call, line input (keys echoed on
// the screen), showing the model through a Backend whenever the program
// waits for a key, running another program, and the program's end.
//
// The F1 trap: while it is on, the keyboard takes every F1 away as it
// arrives and remembers the press (once; keyboard.h says how a key
// travels). Every service call starts with a step boundary (StepCheck),
// which gathers the keys typed meanwhile and throws Interruption when a
// press is remembered. A line input takes presses away while the user
// types and throws only after ENTER, so the line is always completed
// first. Long loops call StepCheck between their steps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend.h"
#include "services/errors.h"
#include "services/file_channel.h"
#include "services/graphics.h"
#include "services/keyboard.h"
#include "services/number_text.h"
#include "services/result_log.h"
#include "services/screen_keeper.h"
#include "services/screen_model.h"
#include "services/text_screen.h"
#include "services/typed_line.h"

namespace qx {

class Console {
 public:
  // Starts another program file: given the resolved path and the name the
  // program asked for. The default replaces this process (execv).
  using ProgramStarter = std::function<void(const std::string& path, const std::string& name)>;

  explicit Console(Backend& backend);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  const ScreenModel& Model() const { return model_; }
  // The backend, its keys going to this console's keyboard.
  Backend& GetBackend();

  // --- Text screen (text_screen.h) ----------------------------------------
  // Cls also clears the graphics screen's viewport; Screen sets mode 0, 2,
  // 8 or 9 (else error 5): switches, clears, resets viewport, window and
  // last point.
  void Cls();
  void Locate(std::optional<int> row, std::optional<int> col, StepPosition where = std::source_location::current());
  void Color(int fg, int bg, StepPosition where = std::source_location::current());
  void Screen(int mode, StepPosition where = std::source_location::current());
  int Mode() const { return model_.mode; }
  int Row() const { return model_.cursorRow; }
  // The cursor column, 1-80 (81 right after the 80th column was written).
  int Column() const { return model_.cursorCol; }

  // --- Printing (every call stays on the line; NewLine ends it) ------------
  void Print(std::string_view text);
  // The number text followed by one blank.
  void PrintNumber(double value);
  void PrintWithTemplate(std::string_view templateText, const std::vector<TemplateItem>& items,
                         StepPosition where = std::source_location::current());
  void NewLine();
  // Print followed by NewLine.
  void PrintLine(std::string_view text = {});
  // The comma between items.
  void NextZone();
  // The column move.
  void TabTo(int column);
  void Blanks(int count);

  // --- Keyboard ------------------------------------------------------------
  // Prints the prompt (and "? " when questionMark is kShown), reads one
  // line with echo, Backspace / Left arrow, Esc, and a limit of 255
  // characters; a Tab is part of the line (it ends a numeric field), other
  // keys that are no printable character are ignored. After ENTER the
  // cursor goes to the next line unless told to stay on the line. The line
  // becomes the source of NextNumber and NextText.
  std::string ReadLine(std::string_view prompt, QuestionMark questionMark,
                       AfterEnter afterEnter = AfterEnter::kNextLine);
  // A line input whose answer nothing uses ("Hit <RETURN> to continue."):
  // the prompt without "? ", any line ended with ENTER goes on, and nothing
  // of it is read as a number, so no answer can fail.
  void WaitForReturn(std::string_view prompt);
  // The next numeric field of the line last read (0 when none), rounded to
  // a single (error 6 when too large for one).
  float NextNumber(StepPosition where = std::source_location::current());
  // The same field in double precision.
  double NextDouble(StepPosition where = std::source_location::current());
  std::string NextText();
  // Returns at once: "" when no key is waiting, else the key text.
  std::string InKey();
  // Waits for a key (the menus).
  std::string WaitKey();
  // Where a reader looks while the program waits for the next key (the
  // highlighted item of a menu): the terminal's cursor is left there. It
  // holds until a key is taken or the screen is cleared; without one the
  // cursor's own place counts.
  void SetReadingPosition(int row, int col);
  void Beep();
  // Every key taken for the program from now on goes to recorder as well
  // (keyboard.h says which keys those are).
  void RecordKeysTo(KeyRecorder recorder) { keyboard_.RecordTo(std::move(recorder)); }

  // --- Keeping a screen ----------------------------------------------------
  // Ctrl-P, wherever the program takes a key, keeps the screen shown with
  // the keeper (in the current folder unless told otherwise) and is never
  // seen as a key; a bell says it was kept, two bells that it could not be.
  // Clearing the screen or changing its mode drops the keeper's extras:
  // they belong to what the screen showed.
  ScreenKeeper& Keeper() { return keeper_; }

  // The picture on the graphics screen told in words, as sentences (each
  // starts a line); it belongs to what the screen shows, and clearing the
  // screen or changing its mode forgets it.
  void DescribeScreen(const std::vector<std::string>& sentences);

  // --- Answers kept as data (result_log.h) --------------------------------
  ResultLog& Results() { return results_; }

  // --- F1 trap -------------------------------------------------------------
  // On: F1 presses are taken away and remembered. Off: a remembered press
  // is forgotten and F1 is an ordinary key again.
  void SetF1Trap(bool on) { keyboard_.SetF1Trap(on); }
  bool F1TrapOn() const { return keyboard_.F1TrapOn(); }
  bool F1Pending() const { return keyboard_.F1Pending(); }
  // The step boundary (above).
  void StepCheck();

  // --- Graphics (modes 2, 8, 9; error 5 in mode 0) -------------------------
  void Viewport(int x1, int y1, int x2, int y2, StepPosition where = std::source_location::current());
  void Window(double x1, double y1, double x2, double y2, StepPosition where = std::source_location::current());
  void Line(std::optional<WorldPoint> from, WorldPoint to, std::optional<int> colour = std::nullopt,
            LineShape shape = LineShape::kSegment, std::optional<std::uint16_t> style = std::nullopt,
            StepPosition where = std::source_location::current());
  // colour none: the background colour.
  void Point(WorldPoint p, std::optional<int> colour, StepPosition where = std::source_location::current());

  // --- File channel #1 (file_channel.h) ----------------------------------
  void Open(char mode, const std::string& fileName, StepPosition where = std::source_location::current());
  double ReadNumberFromFile(StepPosition where = std::source_location::current());
  void WriteNumberToFile(double value, StepPosition where = std::source_location::current());
  void CloseFiles(StepPosition where = std::source_location::current());
  bool FileOpen() const { return file_.IsOpen(); }

  // --- Program -------------------------------------------------------------
  // Files closed and the F1 trap off with its press forgotten. The caller
  // drops its own variables and empties its SetupRecord.
  void Clear();
  // Closes files and ends the program (throws ProgramEnd).
  [[noreturn]] void End();
  // Closes files, gives the terminal back and replaces this program with
  // the named program file in the current folder, never through a shell or
  // PATH. A name with the drive prefix "B:" is looked up in the folder B
  // under the current folder. Error 53 when the file is missing or cannot
  // be started.
  [[noreturn]] void RunProgram(const std::string& name, StepPosition where = std::source_location::current());
  void SetProgramStarter(ProgramStarter starter) { starter_ = std::move(starter); }

  // Shows the model now.
  void Flush();

  // Prints the error report on a new line ("Error 53 at pgm-ctr:
  // start_up.cpp:27"), then the explanation in plain words, when there is
  // one, on the lines below it.
  void PrintErrorReport(int number, std::string_view position, std::string_view explanation = {});

 private:
  void PumpKeys();
  void KeepScreen();
  enum class KeyWait { kReturnAtOnce, kWaitForKey };
  std::string TakeKey(KeyWait wait);
  // A clear or a change of mode: what the screen showed goes with it.
  void ForgetWhatTheScreenShowed();
  bool GraphicsMode() const { return model_.mode != 0; }
  void RequireGraphics(StepPosition where) const;

  Backend& backend_;
  ScreenModel model_;
  TextScreen text_;
  Graphics graphics_;
  Keyboard keyboard_;
  FieldReader fields_;
  FileChannel file_;
  ProgramStarter starter_;
  ScreenKeeper keeper_;
  ResultLog results_;
};

}  // namespace qx
