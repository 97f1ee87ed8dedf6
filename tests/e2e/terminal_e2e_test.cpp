// The terminal backend as a user meets it: the probe program runs in a real
// terminal (a tmux pane), keys are typed with send-keys and the screen is
// read back with capture-pane.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tmux_pane.h"

namespace qx {
namespace {

using test::TmuxInstalled;

const std::string kProbe = std::string(QX_BIN_DIR) + "/terminal_probe";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Braille characters are U+2800-U+28FF: E2 A0 80 to E2 A3 BF in UTF-8.
int CountBraille(const std::string& text) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 == 0xE2 && b1 >= 0xA0 && b1 <= 0xA3) ++count;
  }
  return count;
}

// A pane that starts the probe at its shell.
class ProbePane : public test::TmuxPane {
 public:
  using TmuxPane::TmuxPane;

  // Types the probe's command line at the shell; the shell reports its
  // exit status afterwards.
  void StartProbe() const {
    Type(kProbe + "; echo \"probe status $?\"");
    Keys("Enter");
  }
};

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed: the end-to-end terminal tests need it";
  }
};

// A pane leaves nothing behind: its server ends and its socket goes.
TEST_F(TerminalEndToEnd, APaneRemovesItsSocket) {
  std::filesystem::path socket;
  {
    const test::TmuxPane pane("socket", 80, 25);
    socket = pane.SocketPath();
    ASSERT_TRUE(std::filesystem::exists(socket)) << socket;
  }
  EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
  EXPECT_FALSE(std::filesystem::exists(socket.parent_path())) << socket.parent_path();
}

TEST_F(TerminalEndToEnd, TextPictureTextAndExit) {
  ProbePane pane("full-run", 80, 25);
  pane.StartProbe();

  // The prompt is the last text painted; the cursor is put after it.
  const std::string cursor = "#{cursor_flag} #{cursor_x} #{cursor_y}";
  std::string screen = pane.WaitFor([&](const std::string& shown) {
    return shown.find("Press a key for the picture:") != std::string::npos && pane.Show(cursor) == "1 33 24\n";
  });
  std::vector<std::string> rows = Lines(screen);
  ASSERT_GE(rows.size(), 25u) << screen;
  EXPECT_EQ(rows[0], std::string(33, ' ') + "Terminal Probe") << screen;
  EXPECT_EQ(rows[2], "    Plain text in light grey") << screen;
  EXPECT_EQ(rows[4], "     4. Fourier Analysis") << screen;
  EXPECT_EQ(rows[8], "    Box \u2500\u2500\u2502") << screen;
  EXPECT_EQ(rows[24], "    Press a key for the picture:") << screen;
  EXPECT_EQ(pane.Show(cursor), "1 33 24\n");

  // Colours as xterm-256 indices: black on cyan bar, brown, blinking bright red.
  const std::string coloured = pane.ColouredScreen();
  EXPECT_NE(coloured.find("\x1b[38;5;16m\x1b[48;5;37m 4. Fourier Analysis "), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[38;5;130mBrown text"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[5m\x1b[38;5;203mBlinking red"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[38;5;231m\x1b[48;5;19m"), std::string::npos) << coloured;

  pane.Keys("Space");
  // The whole picture: the caption and, in the last cell row that has
  // lines, the axis (the terminal paints top to bottom).
  screen = pane.WaitFor([](const std::string& shown) {
    const std::vector<std::string> lines = Lines(shown);
    return shown.find("Fourier Amplitudes") != std::string::npos && lines.size() >= 25 && CountBraille(lines[24]) >= 80;
  });
  rows = Lines(screen);
  ASSERT_GE(rows.size(), 25u) << screen;
  // The caption stands as text in columns 32-49, after the braille of the
  // picture's left border (three bytes in UTF-8) and 30 empty cells.
  EXPECT_EQ(CountBraille(rows[1].substr(0, 3)), 1) << rows[1];
  EXPECT_EQ(rows[1].substr(3, 48), std::string(30, ' ') + "Fourier Amplitudes") << rows[1];
  EXPECT_GT(CountBraille(screen), 300) << screen;
  // The one-pixel axis at y = 300 lies in cell row 22 and must stay visible
  // all along from x = 40 to x = 600 (columns 6 to 76).
  EXPECT_GE(CountBraille(rows[21]), 72) << rows[21];
  EXPECT_EQ(pane.Show("#{cursor_flag}"), "0\n");

  pane.Keys("Up");
  screen = pane.WaitForText("Back to text.");
  EXPECT_NE(screen.find("    Last key: 00 48\n"), std::string::npos) << screen;
  EXPECT_EQ(CountBraille(screen), 0) << screen;
  EXPECT_EQ(screen.find("Fourier Amplitudes"), std::string::npos) << screen;

  pane.Keys("Enter");
  screen = pane.WaitForText("probe status 0");
  EXPECT_NE(screen.find("Probe finished."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Terminal Probe"), std::string::npos) << "the probe's screen stayed:\n" << screen;
  EXPECT_EQ(pane.Show("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

TEST_F(TerminalEndToEnd, SmallWindowAsksToBeLargerThenShowsTheScreen) {
  ProbePane pane("small-window", 60, 20);
  pane.StartProbe();
  std::string screen = pane.WaitForText("This window has 60 columns and");
  std::string joined;
  for (const std::string& line : Lines(screen)) joined += line + " ";
  EXPECT_NE(joined.find("QX needs a window of at least 80 columns by 25 lines. Please make this window larger."),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Terminal Probe"), std::string::npos) << screen;

  pane.Tmux("resize-window -x 80 -y 25");
  screen = pane.WaitForText("Press a key for the picture:");
  const std::vector<std::string> rows = Lines(screen);
  ASSERT_GE(rows.size(), 25u) << screen;
  EXPECT_EQ(rows[0], std::string(33, ' ') + "Terminal Probe") << screen;
  EXPECT_EQ(rows[2], "    Plain text in light grey") << screen;
  EXPECT_EQ(screen.find("QX needs a window"), std::string::npos) << screen;
}

TEST_F(TerminalEndToEnd, CtrlCEndsTheProgramCleanly) {
  ProbePane pane("ctrl-c", 80, 25);
  pane.StartProbe();
  pane.WaitForText("Press a key for the picture:");
  pane.Keys("Space");
  pane.WaitForText("Fourier Amplitudes");
  pane.Keys("C-c");
  const std::string screen = pane.WaitForText("probe status 0");
  EXPECT_NE(screen.find("Probe ended by Ctrl-C."), std::string::npos) << screen;
  EXPECT_EQ(CountBraille(screen), 0) << screen;
  EXPECT_EQ(pane.Show("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

// Ctrl-Z on a picture: the shell's job control shows the probe stopped on
// the shell's own screen, and fg brings the picture back, drawn again.
TEST_F(TerminalEndToEnd, CtrlZStopsTheProgramAndFgDrawsThePictureAgain) {
  ProbePane pane("ctrl-z", 80, 25);
  pane.StartProbe();
  pane.WaitForText("Press a key for the picture:");
  pane.Keys("Space");
  pane.WaitForText("Fourier Amplitudes");
  pane.Keys("C-z");
  std::string screen = pane.WaitForText("Stopped");
  EXPECT_EQ(screen.find("Fourier Amplitudes"), std::string::npos) << screen;
  EXPECT_EQ(pane.Show("#{alternate_on} #{cursor_flag}"), "0 1\n");
  pane.Type("fg");
  pane.Keys("Enter");
  screen = pane.WaitForText("Fourier Amplitudes");
  EXPECT_GT(CountBraille(screen), 100) << screen;
  EXPECT_EQ(pane.Show("#{alternate_on}"), "1\n");
  // The shell went on with its command line when the probe stopped, so
  // only the probe's own last words tell that it ended.
  pane.Keys("C-c");
  pane.WaitForText("Probe ended by Ctrl-C.");
}

// Ctrl-Z under a parent that waits for the program (here sh -c, as a
// script, make or su -c run it): the whole job stops, so the shell says so
// and reads its command line again; fg brings the picture back, and the
// parent goes on once the program has ended.
TEST_F(TerminalEndToEnd, CtrlZUnderAParentThatWaitsStopsTheWholeJob) {
  ProbePane pane("ctrl-z-wrapped", 80, 25);
  pane.Type("sh -c " + test::Quote(kProbe + "; echo wrapper went on"));
  pane.Keys("Enter");
  pane.WaitForText("Press a key for the picture:");
  pane.Keys("Space");
  pane.WaitForText("Fourier Amplitudes");
  pane.Keys("C-z");
  ASSERT_TRUE(pane.Shows("Stopped")) << pane.Screen();
  EXPECT_EQ(pane.Show("#{alternate_on} #{cursor_flag}"), "0 1\n");
  pane.Type("fg");
  pane.Keys("Enter");
  const std::string screen = pane.WaitForText("Fourier Amplitudes");
  EXPECT_GT(CountBraille(screen), 100) << screen;
  pane.Keys("C-c");
  pane.WaitForText("wrapper went on");
}

// Every signal whose default action ends the program, sent while a
// picture is shown: the shell sees the program ended by that signal, the
// screen is the shell's again and it reads and echoes lines. (SIGINT and
// SIGQUIT are left to the played-terminal tests: a shell whose child ends
// by one of them drops the rest of its command line.)
TEST_F(TerminalEndToEnd, EveryEndingSignalRestoresTheTerminal) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE,
                         SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSEGV, SIGABRT};
  for (int signalNumber : signals) {
    SCOPED_TRACE("signal " + std::to_string(signalNumber));
    ProbePane pane("signal-" + std::to_string(signalNumber), 80, 25);
    // No core file: a fault signal ends the shell's child like any other.
    pane.Type("ulimit -c 0");
    pane.Keys("Enter");
    pane.StartProbe();
    pane.WaitForText("Press a key for the picture:");
    pane.Keys("Space");
    pane.WaitForText("Fourier Amplitudes");

    // The probe is the shell's only child.
    const std::string shellPid = std::to_string(std::stoi(pane.Show("#{pane_pid}")));
    std::ifstream children("/proc/" + shellPid + "/task/" + shellPid + "/children");
    pid_t probePid = 0;
    ASSERT_TRUE(children >> probePid) << "no child of the shell " << shellPid;
    ASSERT_EQ(::kill(probePid, signalNumber), 0);

    int expected = signalNumber;
#ifdef __SANITIZE_ADDRESS__
    if (signalNumber == SIGSEGV) expected = SIGABRT;  // the sanitizer reports the fault and aborts
#endif
    std::string screen = pane.WaitForText("probe status " + std::to_string(128 + expected));
    EXPECT_EQ(screen.find("Fourier Amplitudes"), std::string::npos) << signalNumber << "\n" << screen;
    EXPECT_EQ(pane.Show("#{alternate_on} #{cursor_flag}"), "0 1\n") << signalNumber;
    pane.Type("echo typed-$((6*7))");
    pane.Keys("Enter");
    screen = pane.WaitForText("typed-42");
    EXPECT_NE(screen.find("qx-shell$ echo typed-$((6*7))"), std::string::npos) << signalNumber << "\n" << screen;
  }
}

}  // namespace
}  // namespace qx
