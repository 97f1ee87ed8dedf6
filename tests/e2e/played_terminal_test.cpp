// The terminal backend against terminals played by the test: each answers
// the start-up questions as a real emulator does, early, late or never,
// and every byte the program writes is kept and counted.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/picture_scale.h"
#include "support/dialogue_test.h"
#include "support/fake_terminal.h"
#include "support/png_file.h"
#include "support/sixel_decode.h"
#include "support/wav_file.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using test::FakeTerminal;
using test::TempFolder;

const std::string kProbe = std::string(QX_BIN_DIR) + "/terminal_probe";
const std::string kQxMain = std::string(QX_BIN_DIR) + "/QXMAIN";

// Types each step's keys once the screen shows its text (a menu drops
// keys typed ahead of it).
void TypeSteps(FakeTerminal& terminal, const std::vector<std::pair<std::string, std::string>>& steps) {
  for (const auto& [shown, keys] : steps) {
    ASSERT_TRUE(terminal.WaitForScreen(shown)) << shown << "\n" << terminal.ScreenText();
    terminal.Type(keys);
  }
}

// From the main menu to the truncated series plotter, and the answers that
// plot two harmonics (cos t) with the given average.
void ToPlot(FakeTerminal& terminal, const std::string& average = "0", const std::string& pair = "1,0") {
  TypeSteps(terminal, {{"MAIN MENU", "4\r"},
                       {"4. FOURIER ANALYSIS", "2\r"},
                       {"What is the average value", average + "\r2\r2\r" + pair + "\r0,0\r"}});
}
// From the main menu to the amplitude chart of four samples (a cosine).
void ToChart(FakeTerminal& terminal) {
  TypeSteps(terminal, {{"MAIN MENU", "4\r"},
                       {"4. FOURIER ANALYSIS", "1\r"},
                       {"How many data points", "4\r1\r0\r-1\r0\r"},
                       {"Hit <RETURN> to see the Fourier magnitudes.", "\r"}});
}
constexpr std::string_view kLeaveScreen = "\x1b[?1049l";

// A whole sixel image: its start and, after it, its end.
bool HasSixel(std::string_view bytes) {
  const std::size_t start = bytes.find("\x1bP");
  return start != std::string_view::npos && bytes.find("q\"", start) != std::string_view::npos &&
         bytes.find("\x1b\\", start) != std::string_view::npos;
}
bool HasKitty(std::string_view bytes) { return bytes.find("\x1b_Ga=T") != std::string_view::npos; }
bool HasBraille(std::string_view bytes) {
  return bytes.find("\xe2\xa0") != std::string_view::npos || bytes.find("\xe2\xa1") != std::string_view::npos;
}

// Every sixel image in bytes: where the cursor put it (the CUP before it),
// and its data.
struct SentSixel {
  std::string at;
  std::string data;
};
std::vector<SentSixel> SixelImages(const std::string& bytes) {
  std::vector<SentSixel> images;
  for (std::size_t start = bytes.find("\x1bP"); start != std::string::npos; start = bytes.find("\x1bP", start + 1)) {
    const std::size_t end = bytes.find("\x1b\\", start);
    if (end == std::string::npos) break;
    const std::size_t cup = bytes.rfind("\x1b[", start);
    images.push_back(
        {cup == std::string::npos ? "" : bytes.substr(cup, start - cup), bytes.substr(start, end + 2 - start)});
  }
  return images;
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A working folder with QXDAT for the given graphics screen.
struct QxFolder {
  explicit QxFolder(int graphicsMode = 9) {
    TempFolder::Write((folder.Path() / "QXDAT").string(), test::ExampleSetupFile(graphicsMode));
  }
  std::string Path() const { return folder.Path().string(); }
  TempFolder folder;
};

// An xterm whose largest sixel image is 600x600: not even 640x350 fits.
test::TerminalProfile SmallSixelXterm() {
  test::TerminalProfile xterm = test::XtermProfile();
  xterm.sixelMaxWidthPx = xterm.sixelMaxHeightPx = 600;
  return xterm;
}

TEST(PlayedTerminal, PicturesAreFoundHoweverLateTheTerminalAnswers) {
  struct Case {
    const char* name;
    test::TerminalProfile profile;
    bool (*shown)(std::string_view);
  };
  const Case cases[] = {
      {"xterm at once", test::XtermProfile(), HasSixel},
      {"xterm after 600 ms", test::XtermProfile(600ms), HasSixel},
      {"kitty after 1 s", test::KittyProfile(1000ms), HasKitty},
      {"mlterm after 300 ms", test::MltermProfile(300ms), HasSixel},
      {"a terminal without pictures", test::PlainProfile(), HasBraille},
      {"xterm whose sixel images cannot hold the screen's own pixels", SmallSixelXterm(), HasBraille},
      {"a terminal that answers nothing", test::SilentProfile(), HasBraille},
  };
  for (const Case& c : cases) {
    FakeTerminal terminal(c.profile, 80, 25, 9, 15);
    terminal.Start({kProbe});
    ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:")) << c.name;
    const std::size_t mark = terminal.Mark();
    terminal.Type("x");
    ASSERT_TRUE(terminal.RunUntil([&] { return c.shown(terminal.Since(mark)); })) << c.name;
    // The answers never became keys: the key shown is the one typed.
    terminal.Type("y");
    ASSERT_TRUE(terminal.WaitForScreen("Last key: 79")) << c.name << "\n" << terminal.ScreenText();
    terminal.Type("z");
    ASSERT_TRUE(terminal.WaitExit().has_value()) << c.name;
  }
}

TEST(PlayedTerminal, AnAnswerAfterTheCapStillCountsAndKeysTypedMeanwhileStayKeys) {
  // The answers come 2.5 s late: the first picture is braille, and the
  // sixel picture follows when they come.
  FakeTerminal terminal(test::XtermProfile(2500ms), 80, 25, 8, 14);
  terminal.Start({kProbe});
  ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:"));
  const std::size_t mark = terminal.Mark();
  terminal.Type("x");
  ASSERT_TRUE(terminal.RunUntil([&] { return HasBraille(terminal.Since(mark)); }));
  EXPECT_FALSE(HasSixel(terminal.Since(mark)));
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Since(mark)); }, 5s));
  terminal.Type("q");
  ASSERT_TRUE(terminal.WaitForScreen("Last key: 71")) << terminal.ScreenText();
}

TEST(PlayedTerminal, KeysTypedBeforeTheAnswersAreKept) {
  FakeTerminal terminal(test::XtermProfile(400ms), 80, 25, 9, 15);
  terminal.Start({kProbe});
  terminal.Type("ab");  // before any answer: a key for each screen
  ASSERT_TRUE(terminal.WaitForScreen("Back to text.")) << terminal.ScreenText();
  EXPECT_NE(terminal.ScreenText().find("Last key: 62"), std::string::npos) << terminal.ScreenText();
}

TEST(PlayedTerminal, TheKittyQueryStaysOutOfMultiplexers) {
  FakeTerminal terminal(test::PlainProfile(), 80, 25);
  terminal.Start({kProbe}, ".", {"TMUX=fake-socket,1,0"});
  ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:"));
  EXPECT_EQ(terminal.Output().find("\x1b_G"), std::string::npos);
  EXPECT_EQ(terminal.DeviceAttributeQuestions(), 1);
}

TEST(PlayedTerminal, ThriftyText) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU"));
  terminal.Settle(100ms);
  // A highlight move rewrites two menu lines: at most 120 bytes.
  for (const char* item : {" 2)  Systems, Poles & Zeros", " 3)  Passive and Active Filter Design"}) {
    const std::size_t mark = terminal.Mark();
    terminal.Type("\x1b[B");
    ASSERT_TRUE(terminal.WaitFor(item, mark));
    terminal.Settle(50ms);
    EXPECT_LE(terminal.Since(mark).size(), 120u) << item;
  }
  // A typed character at a number prompt: at most 25 bytes.
  TypeSteps(terminal, {{"MAIN MENU", "4\r"}, {"4. FOURIER ANALYSIS", "3\r"}});
  ASSERT_TRUE(terminal.WaitForScreen("A = ?"));
  terminal.Settle(50ms);
  for (const char* typed : {"1", "2", "3"}) {
    const std::size_t mark = terminal.Mark();
    terminal.Type(typed);
    ASSERT_TRUE(terminal.WaitFor(typed, mark));
    terminal.Settle(30ms);
    EXPECT_LE(terminal.Since(mark).size(), 25u) << typed;
  }
  EXPECT_NE(terminal.ScreenText().find("A = ? 123"), std::string::npos) << terminal.ScreenText();
  // Nothing is sent while the program waits.
  const std::size_t idle = terminal.Mark();
  terminal.Settle(300ms);
  EXPECT_EQ(terminal.Mark(), idle);
}

// A screen reader speaks the line where the cursor stands, whether it is
// shown or not: after each step the cursor must stand on the highlighted
// item's text in a menu, and right after the question or the typed text
// at a line input, on the text screen and on a graphics screen alike.
struct ReadingStep {
  const char* shown;  // the step's keys are typed once the screen shows this
  const char* keys;
  const char* at;      // the text that starts at the cursor ("" for none)
  const char* before;  // the text that ends right before it ("" for none)
};

void ExpectReadingPositions(FakeTerminal& terminal, const std::vector<ReadingStep>& steps) {
  for (const ReadingStep& step : steps) {
    ASSERT_TRUE(terminal.WaitForScreen(step.shown)) << step.shown << "\n" << terminal.ScreenText();
    terminal.Type(step.keys);
    // The keys' answer is read first: the cursor must be placed after it.
    terminal.Settle(80ms);
    const std::string at = step.at, before = step.before;
    const auto placed = [&] {
      const auto [row, col] = terminal.Cursor();
      return terminal.Cells(row, col, col + static_cast<int>(at.size()) - 1) == at &&
             terminal.Cells(row, col - static_cast<int>(before.size()), col - 1) == before;
    };
    const bool reached = terminal.RunUntil(placed, 5s);
    const auto [row, col] = terminal.Cursor();
    EXPECT_TRUE(reached) << "after " << step.keys << " at " << row << "," << col << ": \"" << terminal.Row(row)
                         << "\" wanted \"" << before << "|" << at << "\"\n"
                         << terminal.ScreenText();
  }
}

TEST(PlayedTerminal, TheCursorStandsWhereAReaderLooks) {
  const QxFolder folder;
  {
    FakeTerminal terminal(test::PlainProfile(), 80, 25);
    terminal.Start({kQxMain}, folder.Path());
    ExpectReadingPositions(terminal,
                           {
                               {"MAIN MENU", "", "Circuit Design Utilities", " 1)  "},
                               {"MAIN MENU", "\x1b[B", "Systems, Poles & Zeros", " 2)  "},
                               {"MAIN MENU", "\x1b[B", "Passive and Active Filter Design", " 3)  "},
                               {"MAIN MENU", "\x1b[A", "Systems, Poles & Zeros", " 2)  "},
                               {"MAIN MENU", "6", "Return to DOS", " 6)  "},
                               {"MAIN MENU", "\x1b[B", "Circuit Design Utilities", " 1)  "},  // round to the top
                               {"MAIN MENU", "9", "Circuit Design Utilities", " 1)  "},       // a bell, no move
                               {"MAIN MENU", "4\r", "Fourier Series Coefficients", " 1)  "},
                               {"4. FOURIER ANALYSIS", "\x1b[A", "Return to Main Menu", " 5)  "},
                               {"4. FOURIER ANALYSIS", "\x1b[B", "Fourier Series Coefficients", " 1)  "},
                               {"4. FOURIER ANALYSIS", "\x1b[B", "Plot a Truncated Fourier Series", " 2)  "},
                               {"4. FOURIER ANALYSIS", "3\r", "", "A = ? "},   // a number prompt
                               {"A = ?", "12", "", "A = ? 12"},                // after the typed text
                               {"A = ?", "\x7f", "", "A = ? 1"},               // and after a Backspace
                               {"A = ?", "2\r8\r", "", "(Y or N)? "},          // a Y/N question
                               {"(Y or N)?", "n\r", "", "the GCD? (Y or N)"},  // the closing question
                               {"(Y or N)?", "n\r", "Fourier Series Coefficients", " 1)  "},
                               {"4. FOURIER ANALYSIS", "2\r", "", "What is the average value of f(t)? "},
                               // On the plot, a graphics screen shown in braille.
                               {"What is the average value", "0\r2\r2\r1,0\r0,0\r", "", "Hit <RETURN> to continue."},
                           });
  }
  {
    FakeTerminal terminal(test::PlainProfile(), 80, 25);
    terminal.Start({std::string(QX_BIN_DIR) + "/QXNSTAL"}, folder.Path());
    ExpectReadingPositions(terminal, {
                                         {"QXNSTAL", "", "", "Hit <RETURN> to continue."},
                                         {"QXNSTAL", "\r", "", "Enter 1, 2, or 3:"},
                                         {"Screen Type", "7", "", "Enter 1, 2, or 3:7"},
                                         {"Screen Type", "\r", "", "Enter 1, 2, or 3:"},
                                         {"Screen Type", "3\r", "", "Normal text (0-15)"},
                                     });
  }
}

// QX_GRAPHICS=words: the description stands in place of the picture,
// the captions and the prompt where they stand, no picture drawn at all;
// Ctrl-P keeps the description under the rows of the text.
TEST(PlayedTerminal, TheWordsModeTellsThePictureInPlaceOfIt) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path(), {"QX_GRAPHICS=words"});
  ToPlot(terminal, "0", "1,0");
  ASSERT_TRUE(terminal.WaitForScreen("Hit <RETURN> to continue.")) << terminal.ScreenText();
  terminal.Settle(100ms);
  const std::string shown = terminal.ScreenText();
  EXPECT_EQ(terminal.Row(2), "  The plot: f(t) over one period, t from 0 to 360 degrees, 126 points.") << shown;
  EXPECT_EQ(terminal.Row(3), "  Fmax= +1.00 at 0 degrees, Fmin= -1.00 at 180 degrees.") << shown;
  EXPECT_EQ(terminal.Row(4), "  It crosses zero 2 times, at 90 and 270 degrees.") << shown;
  EXPECT_EQ(terminal.Row(23), "   Function extrema:  Fmin=   -1.00    and Fmax=   +1.00") << shown;
  EXPECT_EQ(terminal.Cursor(), std::make_pair(24, 29));  // after the prompt
  EXPECT_FALSE(HasSixel(terminal.Output()));
  EXPECT_FALSE(HasBraille(terminal.Output()));
  EXPECT_EQ(terminal.DeviceAttributeQuestions(), 0);  // nothing to ask the terminal about pictures

  const std::size_t mark = terminal.Mark();
  terminal.Type("\x10");
  ASSERT_TRUE(terminal.WaitFor("\a", mark));
  std::ifstream text(std::filesystem::path(folder.Path()) / "QX-0001.txt");
  const std::string kept((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("   Hit <RETURN> to continue.\n\n\nThe plot: f(t) over one period"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\nHarmonic 1: cos 1, sin 0.\n"), std::string::npos) << kept;
}

TEST(PlayedTerminal, IdleProgramDoesNotWakeUp) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU"));
  terminal.Settle(100ms);
  auto switches = [&] {
    std::ifstream status("/proc/" + std::to_string(terminal.ProgramPid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1L;
  };
  const long before = switches();
  terminal.Settle(1000ms);
  EXPECT_EQ(switches(), before) << "the waiting program woke up";
}

TEST(PlayedTerminal, TheScreenIsCentredInALargerWindowAndRedrawnAfterAResize) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 120, 40, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU"));
  // 80x25 in 120x40: 7 rows and 20 columns before it; MAIN MENU is on its row 4.
  EXPECT_EQ(terminal.Row(7 + 4), std::string(20 + 33, ' ') + "MAIN MENU") << terminal.ScreenText();
  terminal.Resize(100, 30, 9, 15);
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.Row(2 + 4) == std::string(10 + 33, ' ') + "MAIN MENU"; }))
      << terminal.ScreenText();
  // A picture is sent again after a resize.
  ToPlot(terminal);
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); }));
  terminal.Settle(100ms);
  const std::size_t mark = terminal.Mark();
  terminal.Resize(120, 40, 9, 15);
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Since(mark)); })) << terminal.Since(mark).size();
}

TEST(PlayedTerminal, CtrlCEndsAtOnceEvenInATooSmallWindowAndLeavesTheLastScreenOnce) {
  struct Case {
    const char* name;
    int cols, rows;
    const char* shown;  // what the program shows before Ctrl-C
  };
  for (const Case& c : {Case{"80x25", 80, 25, "MAIN MENU"}, Case{"80x24", 80, 24, "QX needs a window"}}) {
    const QxFolder folder;
    FakeTerminal terminal(test::XtermProfile(), c.cols, c.rows, 9, 15);
    terminal.Start({kQxMain}, folder.Path());
    ASSERT_TRUE(terminal.WaitForScreen(c.shown)) << c.name << "\n" << terminal.ScreenText();
    terminal.Type("\x03");
    const auto status = terminal.WaitExit();
    ASSERT_TRUE(status.has_value()) << c.name;
    ASSERT_TRUE(WIFEXITED(*status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << c.name;
    const std::string& out = terminal.Output();
    const std::size_t left = out.rfind(kLeaveScreen);
    ASSERT_NE(left, std::string::npos) << c.name;
    EXPECT_EQ(Count(out.substr(left), "MAIN MENU"), 1u) << c.name;
    EXPECT_EQ(Count(out, std::string(kLeaveScreen)), 1u) << c.name;
    EXPECT_NE(terminal.ScreenText().find("MAIN MENU"), std::string::npos) << c.name << "\n" << terminal.ScreenText();
  }
}

TEST(PlayedTerminal, TerminalsWithoutCursorAddressingGetAMessage) {
  for (const char* type : {"dumb", "no-such-terminal"}) {
    FakeTerminal terminal(test::XtermProfile(), 80, 25);
    terminal.Start({kQxMain}, ".", {}, type);
    const auto status = terminal.WaitExit();
    ASSERT_TRUE(status.has_value()) << type;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << type;
    const std::string& out = terminal.Output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << type << ": " << out;
    EXPECT_NE(out.find("QXMAIN: QX "), std::string::npos) << type << ": " << out;
    EXPECT_EQ(Count(out, "\n"), 1u) << type << ": " << out;
  }
}

TEST(PlayedTerminal, EveryEndingSignalRestoresTheTerminalAndEndsByThatSignal) {
  const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                         SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE};
  for (int sent : signals) {
    int signalNumber = sent;
    FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
    terminal.Start({kProbe, "sixel"});
    ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:")) << signalNumber;
    terminal.Type("x");  // a picture is shown
    ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); })) << signalNumber;
    const std::size_t mark = terminal.Mark();
    terminal.Signal(signalNumber);
    const auto status = terminal.WaitExit();
    ASSERT_TRUE(status.has_value()) << signalNumber;
    ASSERT_TRUE(WIFSIGNALED(*status)) << signalNumber;
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's own handler reports a fault and then aborts.
    if (signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE) signalNumber = SIGABRT;
#endif
    EXPECT_EQ(WTERMSIG(*status), signalNumber);
    const std::string after = terminal.Since(mark);
    EXPECT_NE(after.find("\x1b[?25h"), std::string::npos) << signalNumber;
    EXPECT_NE(after.find(kLeaveScreen), std::string::npos) << signalNumber;
    EXPECT_TRUE(terminal.LineModeAndEcho()) << signalNumber;
  }
}

TEST(PlayedTerminal, ASignalDuringTheStartUpQuestionsRestoresTheTerminal) {
  FakeTerminal terminal(test::SilentProfile(), 80, 25);
  terminal.Start({kProbe});
  ASSERT_TRUE(terminal.WaitFor("\x1b[c"));  // the questions are out, no answer comes
  terminal.Signal(SIGTERM);
  const auto status = terminal.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
  EXPECT_TRUE(terminal.LineModeAndEcho());
}

TEST(PlayedTerminal, AStopGivesTheTerminalBackAndAResumeDrawsThePictureAgain) {
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kProbe, "sixel"});
  ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:"));
  terminal.Type("x");
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); }));
  terminal.Settle(50ms);
  std::size_t mark = terminal.Mark();
  terminal.Signal(SIGTSTP);
  ASSERT_TRUE(terminal.WaitFor(kLeaveScreen, mark));
  ASSERT_TRUE(terminal.WaitStopped());
  EXPECT_TRUE(terminal.LineModeAndEcho());
  mark = terminal.Mark();
  terminal.Signal(SIGCONT);
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Since(mark)); })) << terminal.Since(mark).size();
  // The cursor stays hidden over the picture.
  const std::string after = terminal.Since(mark);
  const std::size_t shown = after.rfind("\x1b[?25h");
  const std::size_t hidden = after.rfind("\x1b[?25l");
  ASSERT_NE(hidden, std::string::npos);
  EXPECT_TRUE(shown == std::string::npos || shown < hidden);
}

// The pids of the children of a process.
std::vector<pid_t> Children(pid_t parent) {
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  std::vector<pid_t> pids;
  for (pid_t pid = 0; list >> pid;) pids.push_back(pid);
  return pids;
}

// Under a parent that waits for it in the same process group (a shell
// running a script, make, su -c), a stop stops the whole job, so that the
// shell gets the terminal back; a continue brings the screen back.
TEST(PlayedTerminal, AStopUnderAParentThatWaitsStopsTheWholeJob) {
  for (const bool typed : {true, false}) {
    const char* name = typed ? "Ctrl-Z typed" : "SIGTSTP sent to QXMAIN alone";
    const QxFolder folder;
    FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
    terminal.Start({"/bin/sh", "-c", "'" + kQxMain + "'; echo QX-ENDED"}, folder.Path());
    ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU")) << name;
    const std::vector<pid_t> programs = Children(terminal.ProgramPid());
    ASSERT_EQ(programs.size(), 1u) << name;
    const std::size_t mark = terminal.Mark();
    if (typed) {
      terminal.Type("\x1a");
    } else {
      ::kill(programs[0], SIGTSTP);
    }
    ASSERT_TRUE(terminal.WaitFor(kLeaveScreen, mark)) << name;
    // The shell in between is stopped too (the job's leader, which the
    // terminal's foreground group is named after).
    EXPECT_TRUE(terminal.WaitStopped(3s)) << name << ": the parent still waits";
    EXPECT_TRUE(terminal.LineModeAndEcho()) << name;
    terminal.Signal(SIGCONT);
    ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU")) << name << "\n" << terminal.ScreenText();
    terminal.Type("\x03");
    ASSERT_TRUE(terminal.WaitExit().has_value()) << name;
    EXPECT_NE(terminal.ScreenText().find("QX-ENDED"), std::string::npos) << name << "\n" << terminal.ScreenText();
  }
}

// A picture drawn anew after a stop or a window change stays whole, and
// nothing is left of the picture before it: the window is cleared before
// the picture, never after it.
TEST(PlayedTerminal, APictureDrawnAnewIsAloneOnTheWindow) {
  enum class Change { kStop, kResize };
  struct Case {
    const char* name;
    test::TerminalProfile profile;
    int cellWidthPx, cellHeightPx;
    int cols, rows;  // the window first
    Change change;
    int newCols, newRows;  // and after a resize
    bool chart;
  };
  const Case cases[] = {
      {"xterm, a plot stopped and continued", test::XtermProfile(), 9, 15, 80, 25, Change::kStop, 80, 25, false},
      {"xterm, a chart stopped and continued", test::XtermProfile(), 9, 15, 80, 25, Change::kStop, 80, 25, true},
      {"mlterm, a plot stopped and continued", test::MltermProfile(), 10, 22, 80, 25, Change::kStop, 80, 25, false},
      {"mlterm, a chart stopped and continued", test::MltermProfile(), 10, 22, 80, 25, Change::kStop, 80, 25, true},
      {"xterm, the window grown", test::XtermProfile(), 9, 15, 80, 25, Change::kResize, 120, 40, false},
      {"mlterm, the window grown", test::MltermProfile(), 10, 22, 80, 25, Change::kResize, 110, 36, true},
      {"mlterm, the window shrunk back to 80x25", test::MltermProfile(), 10, 22, 110, 36, Change::kResize, 80, 25,
       false},
  };
  for (const Case& c : cases) {
    const QxFolder folder;
    FakeTerminal terminal(c.profile, c.cols, c.rows, c.cellWidthPx, c.cellHeightPx);
    terminal.Start({kQxMain}, folder.Path());
    c.chart ? ToChart(terminal) : ToPlot(terminal);
    ASSERT_TRUE(terminal.RunUntil([&] { return !terminal.PictureCells().empty(); })) << c.name;
    terminal.Settle(200ms);
    const std::size_t mark = terminal.Mark();
    if (c.change == Change::kStop) {
      terminal.Signal(SIGTSTP);
      ASSERT_TRUE(terminal.WaitStopped()) << c.name;
      terminal.Signal(SIGCONT);
    } else {
      terminal.Resize(c.newCols, c.newRows, c.cellWidthPx, c.cellHeightPx);
    }
    ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Since(mark)); })) << c.name;
    terminal.Settle(300ms);
    // The picture covers the 80x25 cells centred in the window (all but
    // the last row where it would reach the window's last row), and
    // nothing outside them.
    const int top = 1 + (c.newRows - 25) / 2, left = 1 + (c.newCols - 80) / 2;
    const int rows = top + 24 == c.newRows ? 24 : 25;
    const std::vector<std::pair<int, int>> cells = terminal.PictureCells();
    EXPECT_EQ(cells.size(), static_cast<std::size_t>(80 * rows)) << c.name;
    const auto outside = std::find_if(cells.begin(), cells.end(), [&](const std::pair<int, int>& cell) {
      return cell.first < top || cell.first >= top + rows || cell.second < left || cell.second >= left + 80;
    });
    EXPECT_TRUE(outside == cells.end()) << c.name << ": a piece at row " << outside->first << ", column "
                                        << outside->second;
  }
}

// A window change sends the picture once, drawn at the size the terminal
// answers for the new window (xterm answers its largest picture anew).
TEST(PlayedTerminal, AWindowChangeSendsThePictureOnce) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  ToPlot(terminal);
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); }));
  terminal.Settle(200ms);
  for (const auto& [cols, rows] : {std::pair{120, 40}, std::pair{80, 25}}) {
    const std::size_t mark = terminal.Mark();
    terminal.Resize(cols, rows, 9, 15);
    ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Since(mark)); })) << cols << "x" << rows;
    terminal.Settle(400ms);
    EXPECT_EQ(SixelImages(terminal.Since(mark)).size(), 1u)
        << cols << "x" << rows << ", " << terminal.Since(mark).size() << " bytes";
  }
}

TEST(PlayedTerminal, WithoutUtf8PicturesArePlainAscii) {
  const QxFolder folder;
  FakeTerminal terminal(test::PlainProfile(), 80, 25);
  terminal.Start({kQxMain}, folder.Path(), {}, "xterm-256color", "C");
  ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU"));
  ToPlot(terminal);
  const std::size_t mark = terminal.Mark() - 200;  // the last answer's echo and the picture
  ASSERT_TRUE(terminal.WaitFor("Hit <RETURN> to continue.", mark));
  terminal.Settle(100ms);
  const std::string picture = terminal.Since(mark);
  EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_GT(Count(picture, "*") + Count(picture, "#"), 50u) << terminal.ScreenText();
}

TEST(PlayedTerminal, AnErrorReportOnAGraphicsScreenStaysReadable) {
  for (int mode : {2, 8, 9}) {
    const QxFolder folder(mode);
    FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
    terminal.Start({kQxMain}, folder.Path());
    // An average that passes the single range once the pairs are added.
    ToPlot(terminal, "-3E38", "1E38,0");
    const auto status = terminal.WaitExit();
    ASSERT_TRUE(status.has_value()) << mode;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << mode;
    EXPECT_NE(terminal.ScreenText().find("Error 6 at pgm-ctr: "), std::string::npos) << mode << "\n"
                                                                                     << terminal.ScreenText();
  }
}

TEST(PlayedTerminal, ForcedProtocolAndForgedCellSizes) {
  // QX_GRAPHICS overrides what the terminal answers.
  {
    FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
    terminal.Start({kProbe}, ".", {"QX_GRAPHICS=braille"});
    ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:"));
    terminal.Type("x");
    ASSERT_TRUE(terminal.RunUntil([&] { return HasBraille(terminal.Output()); }));
    EXPECT_FALSE(HasSixel(terminal.Output()));
  }
  // A forged cell size in the answer and in the kernel's window size: the
  // picture is still drawn, and the program does not fall over.
  {
    test::TerminalProfile forged = test::MltermProfile();
    forged.cellWidthPx = 99999;
    forged.cellHeightPx = 99999;
    FakeTerminal terminal(forged, 80, 25, 800, 800);
    terminal.Start({kProbe});
    ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:"));
    terminal.Type("x");
    ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); }));
    terminal.Type("y");
    ASSERT_TRUE(terminal.WaitForScreen("Back to text."));
  }
}

TEST(PlayedTerminal, CtrlPKeepsTheScreenWithABellAndLeavesItAsItWas) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU"));
  terminal.Settle(100ms);
  const std::string before = terminal.ScreenText();
  const std::size_t mark = terminal.Mark();
  terminal.Type("\x10");
  ASSERT_TRUE(terminal.WaitFor("\a", mark));
  terminal.Settle(100ms);
  EXPECT_EQ(terminal.Since(mark), "\a");  // the bell and nothing else: the screen stays as it was
  EXPECT_EQ(terminal.ScreenText(), before);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.Path()) / "QX-0001.png"));
  std::ifstream text(std::filesystem::path(folder.Path()) / "QX-0001.txt");
  const std::string kept((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("MAIN MENU"), std::string::npos) << kept;
}

// Ctrl-P on a plot keeps its whole set, picture, text, sound and numbers,
// and rings once, when all of them are written.
TEST(PlayedTerminal, CtrlPOnAPlotKeepsItsSoundAndNumbersWithOneBell) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  ToPlot(terminal, "3");
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); }));
  terminal.Settle(100ms);
  const std::size_t mark = terminal.Mark();
  terminal.Type("\x10");
  ASSERT_TRUE(terminal.WaitFor("\a", mark));
  const std::filesystem::path base = std::filesystem::path(folder.Path()) / "QX-0001";
  for (const char* ending : {".png", ".txt", ".wav", ".csv"}) {
    EXPECT_TRUE(std::filesystem::exists(base.string() + ending)) << ending << " when the bell rang";
  }
  terminal.Settle(200ms);
  EXPECT_EQ(Count(terminal.Since(mark), "\a"), 1u);

  const test::WavFile sound = test::ReadWavFile(base.string() + ".wav");
  ASSERT_TRUE(sound.read);
  EXPECT_EQ(sound.samples.size(), 88200u);
  std::ifstream numbers(base.string() + ".csv", std::ios::binary);
  std::string line;
  std::getline(numbers, line);
  EXPECT_EQ(line, "n,t,degrees,f(t)\r");
  std::getline(numbers, line);
  EXPECT_EQ(line, "1,0,0,4\r") << "cos t + 3 at t = 0";
  std::ifstream text(base.string() + ".txt");
  const std::string kept((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("Hit <RETURN> to continue."), std::string::npos) << kept;

  // The line at the end names every kind of file the set holds.
  const std::size_t end = terminal.Mark();
  terminal.Type("\x03");
  ASSERT_EQ(terminal.WaitExit(), 0);
  EXPECT_NE(terminal.Since(end).find(": QX-0001 (.png, .txt, .wav and .csv)"), std::string::npos)
      << terminal.Since(end);
}

TEST(PlayedTerminal, APictureFitsTheCellsAndIsDrawnAgainAtANewFontSize) {
  // xterm gives its cell size only through the kernel's window size: a new
  // font keeps 80x26 cells but changes their pixels.
  FakeTerminal terminal(test::XtermProfile(), 80, 26, 6, 13);
  terminal.Start({kProbe, "sixel"});
  ASSERT_TRUE(terminal.WaitForScreen("Press a key for the picture:"));
  terminal.Type("x");
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); }));
  EXPECT_NE(terminal.Output().find("\"1;1;480;325"), std::string::npos) << "6x13 cells: 480x325 pixels";
  terminal.Settle(50ms);
  const std::size_t mark = terminal.Mark();
  terminal.Resize(80, 26, 9, 15);
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Since(mark)); }));
  EXPECT_NE(terminal.Since(mark).find("\"1;1;720;375"), std::string::npos) << "9x15 cells: 720x375 pixels";
}

TEST(PlayedTerminal, APictureLargerThanXtermShowsIsFittedWithinItsLimit) {
  // DejaVu Sans Mono at 15 pt gives 13x25 cells: 1040x625 pixels for the
  // 80x25 cells, beyond xterm's largest sixel image of 1000x1000, which
  // xterm says when asked (bounded by its window: 1000x625).
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 13, 25);
  terminal.Start({kQxMain}, folder.Path());
  ASSERT_TRUE(terminal.WaitForScreen("MAIN MENU"));
  ToPlot(terminal);
  ASSERT_TRUE(terminal.RunUntil([&] { return HasSixel(terminal.Output()); }));
  terminal.Settle(300ms);
  // The screen as the program has it: the kept picture.
  const std::size_t mark = terminal.Mark();
  terminal.Type("\x10");
  ASSERT_TRUE(terminal.WaitFor("\a", mark));
  const test::PngFile kept = test::ReadPngFile((std::filesystem::path(folder.Path()) / "QX-0001.png").string());
  ASSERT_TRUE(kept.read);

  const std::vector<SentSixel> images = SixelImages(terminal.Output());
  ASSERT_FALSE(images.empty());
  for (const SentSixel& image : images) {
    const test::DecodedSixel decoded = test::DecodeSixel(image.data);
    EXPECT_TRUE(decoded.widthPx > 0 && decoded.widthPx <= 1000 && decoded.heightPx <= 625)
        << decoded.widthPx << "x" << decoded.heightPx << " at " << image.at.substr(1);
  }
  // The largest picture of the cells' shape within the limit, 1000x600,
  // two cells from the left: pixel for pixel the screen scaled to it (on
  // cells painted black, black is not sent).
  const SentSixel& whole = images.back();
  EXPECT_EQ(whole.at, "\x1b[1;3H");
  const test::DecodedSixel shown = test::DecodeSixel(whole.data);
  ASSERT_EQ(shown.widthPx, 1000);
  ASSERT_EQ(shown.heightPx, 600);
  const Framebuffer screen{kept.widthPx, kept.heightPx, kept.indices};
  const Framebuffer want = ScaledPicture(screen, {1000, 600});
  int differing = 0;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) {
    // The kept picture's indices are those of its own palette.
    const Rgb colour = kept.palette.at(want.pixels[i]);
    const Rgb got = shown.Set(i) ? shown.palette[shown.pixels[i]] : PaletteOfMode(9)[0];
    if (std::abs(got.r - colour.r) > 3 || std::abs(got.g - colour.g) > 3 || std::abs(got.b - colour.b) > 3) {
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(PlayedTerminal, AnswersStillDueWhenTheProgramEndsAreDroppedNotLeftForTheShell) {
  // The terminal answers 300 ms after the questions; the program ends
  // before that. A shell then reads the terminal, as bash's prompt would.
  const std::string reader = "echo QX-ENDED; stty -icanon -echo min 0 time 5; cat -v; echo READ-ENDED";
  struct Case {
    const char* name;
    bool withSetup;
    std::string script;
    const char* shown;  // typed Ctrl-C once this shows; "" for none
    bool terminate;     // SIGTERM once the questions are out
  };
  const Case cases[] = {
      {"an error report at once", false, "'" + kQxMain + "'; " + reader, "", false},
      {"Ctrl-C at once", true, "'" + kQxMain + "'; " + reader, "MAIN MENU", false},
      {"SIGTERM at once", true, "exec 3<&0; '" + kQxMain + "' <&3 3<&- & echo $! >qx.pid; wait $!; " + reader, "",
       true},
  };
  for (const Case& c : cases) {
    const QxFolder folder;
    if (!c.withSetup) std::filesystem::remove(std::filesystem::path(folder.Path()) / "QXDAT");
    FakeTerminal terminal(test::XtermProfile(300ms), 80, 25, 9, 15);
    terminal.Start({"/bin/sh", "-c", c.script}, folder.Path());
    ASSERT_TRUE(terminal.WaitFor("\x1b[c")) << c.name;
    if (*c.shown != '\0') {
      ASSERT_TRUE(terminal.WaitForScreen(c.shown)) << c.name;
      terminal.Type("\x03");
    }
    if (c.terminate) {
      // Opened afresh at each look: the shell may have made the file and
      // not yet written the pid, and a stream opened twice stays failed.
      pid_t pid = 0;
      ASSERT_TRUE(terminal.RunUntil([&] {
        std::ifstream pidFile(std::filesystem::path(folder.Path()) / "qx.pid");
        return static_cast<bool>(pidFile >> pid);
      })) << c.name;
      ASSERT_GT(pid, 0) << c.name;
      ::kill(pid, SIGTERM);
    }
    ASSERT_TRUE(terminal.WaitExit().has_value()) << c.name;
    const std::string& out = terminal.Output();
    const std::size_t ended = out.find("QX-ENDED");
    ASSERT_NE(ended, std::string::npos) << c.name;
    ASSERT_NE(out.find("READ-ENDED", ended), std::string::npos) << c.name;
    // Neither echoed by the terminal nor read by the shell: no part of an
    // answer after the program gave the terminal back.
    const std::string after = out.substr(out.rfind(kLeaveScreen));
    for (const char* part : {"63;1;2;4", "2026;0", "?2;0;", "^["}) {
      EXPECT_EQ(after.find(part), std::string::npos) << c.name << ": " << part << " in\n" << after;
    }
  }
}

TEST(PlayedTerminal, TheTopicStandInGoesBackOnReturnAndEndsOnCtrlCWithStatus0) {
  const QxFolder folder;
  const std::filesystem::path bin = QX_BIN_DIR;
  std::filesystem::create_symlink(bin / "QXMAIN", std::filesystem::path(folder.Path()) / "QXMAIN");
  std::filesystem::create_symlink(bin / "topic_standin", std::filesystem::path(folder.Path()) / "TOPIC1.EXE");
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  // Item 1 is the stand-in of topic 1; RETURN there starts QXMAIN again.
  TypeSteps(terminal, {{"MAIN MENU", "\r"}, {"TOPIC1.EXE is a separate program", "\r"}, {"MAIN MENU", "\r"}});
  ASSERT_TRUE(terminal.WaitForScreen("TOPIC1.EXE is a separate program")) << terminal.ScreenText();
  const std::size_t mark = terminal.Mark();
  terminal.Type("\x03");
  const auto status = terminal.WaitExit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(terminal.LineModeAndEcho());
  EXPECT_EQ(terminal.Since(mark).find("^C"), std::string::npos) << terminal.Since(mark);
  EXPECT_NE(terminal.ScreenText().find("Hit <RETURN> to go back to the main menu."), std::string::npos)
      << terminal.ScreenText();
}

// A character of the PC's set typed or pasted at a line input is taken
// and shown, so that the number check sees it; one the PC lacks rings the
// bell and is not taken. Nothing is dropped without a word.
TEST(PlayedTerminal, ACharacterTypedOrPastedAtALineInputIsTakenOrRungFor) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;  // each written at once, as typed or pasted
    const char* shown;                // the screen then shows this
    bool bell;
  };
  const Case cases[] = {
      {"é typed",
       {"\xc3\xa9", "1", "2"},
       "A = ? \xc3\xa9"
       "12",
       false},
      {"é pasted with the lines after it",
       {"\xc3\xa9"
        "12\r18\r"},
       "A = ? 18",
       false},
      {"€, which the PC lacks, typed", {"\xe2\x82\xac", "1", "2"}, "A = ? 12", true},
      {"€ pasted",
       {"\xe2\x82\xac"
        "12"},
       "A = ? 12",
       true},
  };
  for (const Case& c : cases) {
    const QxFolder folder;
    FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
    terminal.Start({kQxMain}, folder.Path());
    TypeSteps(terminal, {{"MAIN MENU", "4\r"}, {"4. FOURIER ANALYSIS", "3\r"}});
    ASSERT_TRUE(terminal.WaitForScreen("A = ?")) << c.name;
    terminal.Settle(50ms);
    const std::size_t mark = terminal.Mark();
    for (const std::string& bytes : c.writes) {
      terminal.Type(bytes);
      terminal.Settle(20ms);
    }
    EXPECT_TRUE(terminal.WaitForScreen(c.shown, 2s)) << c.name << "\n" << terminal.ScreenText();
    EXPECT_EQ(terminal.Since(mark).find('\a') != std::string::npos, c.bell) << c.name;
    if (c.shown == std::string_view("A = ? 18")) {
      // é12 was refused as not a positive number: the pair is asked again.
      EXPECT_NE(terminal.ScreenText().find("             No, NO!  Start again."), std::string::npos)
          << c.name << "\n"
          << terminal.ScreenText();
    }
  }
}

TEST(PlayedTerminal, ALoneEscClearsTheLineBeingTyped) {
  const QxFolder folder;
  FakeTerminal terminal(test::XtermProfile(), 80, 25, 9, 15);
  terminal.Start({kQxMain}, folder.Path());
  TypeSteps(terminal, {{"MAIN MENU", "4\r"}, {"4. FOURIER ANALYSIS", "3\r"}, {"A = ?", "12"}});
  ASSERT_TRUE(terminal.WaitForScreen("A = ? 12"));
  // Esc alone: no byte follows it, so it is the Esc key once its wait is over.
  terminal.Type("\x1b");
  terminal.Settle(200ms);
  terminal.Type("7");
  ASSERT_TRUE(terminal.RunUntil([&] { return terminal.ScreenText().find("A = ? 7") != std::string::npos; }, 2s))
      << terminal.ScreenText();
}

}  // namespace
}  // namespace qx
