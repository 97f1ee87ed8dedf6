// QXMAIN as a student who listens meets it: under Fenrir, Debian's console
// screen reader (its PTY screen driver, which follows the cursor in its own
// terminal emulation), with its speech going to a file, one utterance a
// line. The main menu and the Fourier menu must speak the newly selected
// item and no other row at each move; in the words mode the plot's
// description must speak Fmax and Fmin as the caption prints them, and the
// chart's every harmonic's magnitude.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/dialogue_test.h"
#include "support/fake_terminal.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using test::FakeTerminal;

const std::string kQxMain = std::string(QX_BIN_DIR) + "/QXMAIN";
const char* kFenrir = "/usr/bin/fenrir";
const char* kPtySettings = "/etc/fenrirscreenreader/settings/settings-pty.conf";

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What Fenrir said, one utterance a line, its notes of colour ("has
// attribute") left out and runs of blanks made one.
std::string Spoken(const std::string& raw) {
  std::string said;
  std::istringstream lines(raw);
  for (std::string line; std::getline(lines, line);) {
    line = std::regex_replace(line, std::regex(" +"), " ");
    line = std::regex_replace(line, std::regex("^ | $"), "");
    if (line.empty() || line == "has attribute") continue;
    said += line + "\n";
  }
  return said;
}

class Listener {
 public:
  explicit Listener(const std::string& folder)
      : speech_(std::filesystem::path(folder) / "spoken.txt"), terminal_(test::PlainProfile(), 80, 25) {
    // Each utterance is appended to the file as one line; the text is an
    // argument of its own, never read by the shell.
    const std::string say = "sh -c 'printf \"%s\\n\" \"$0\" >> " + speech_.string() + "' fenrirText";
    const std::string options = "speech#driver=genericDriver;speech#genericSpeechCommand=" + say +
                                ";general#shell=" + kQxMain +
                                ";sound#enabled=False;remote#enable=False;keyboard#driver=ptyDriver;"
                                "general#debugFile=" +
                                (std::filesystem::path(folder) / "fenrir.log").string();
    terminal_.Start({kFenrir, "-e", "-s", kPtySettings, "-o", options}, folder, {"QX_GRAPHICS=words"});
  }

  // Types keys and returns what was said from then until Fenrir has been
  // quiet for a while.
  std::string After(std::string_view keys) {
    std::ofstream(speech_, std::ios::trunc).close();
    terminal_.Type(keys);
    return Quietly();
  }
  std::string Quietly() {
    std::string said;
    auto last = FakeTerminal::Clock::now();
    terminal_.RunUntil(
        [&] {
          const std::string now = ReadAll(speech_);
          if (now != said) {
            said = now;
            last = FakeTerminal::Clock::now();
          }
          return !said.empty() && FakeTerminal::Clock::now() - last > 800ms;
        },
        10s);
    return Spoken(said);
  }
  FakeTerminal& Terminal() { return terminal_; }

 private:
  std::filesystem::path speech_;
  FakeTerminal terminal_;
};

TEST(ScreenReader, FenrirSpeaksTheSelectedItemAndThePicturesInWords) {
  if (!std::filesystem::exists(kFenrir) || !std::filesystem::exists(kPtySettings)) {
    GTEST_SKIP() << "Fenrir is not installed (apt-get install fenrir)";
  }
  test::TempFolder folder;
  test::TempFolder::Write((folder.Path() / "QXDAT").string(), test::ExampleSetupFile(9));
  Listener fenrir(folder.Path().string());
  ASSERT_TRUE(fenrir.Terminal().WaitForScreen("MAIN MENU", 20s)) << fenrir.Terminal().ScreenText();
  ASSERT_NE(fenrir.Quietly().find("MAIN MENU"), std::string::npos);

  // Fenrir says "&" as a pause.
  const struct {
    const char* keys;
    const char* said;
  } moves[] = {
      {"\x1b[B", "2 Systems, Poles Zeros\n"},
      {"\x1b[B", "3 Passive and Active Filter Design\n"},
      {"\x1b[A", "2 Systems, Poles Zeros\n"},
      {"4\r", ""},  // the Fourier menu: its whole screen is read
      {"\x1b[B", "2 Plot a Truncated Fourier Series\n"},
      {"\x1b[B", "3 Greatest Common Divisor of 2 Nos.\n"},
      {"\x1b[A", "2 Plot a Truncated Fourier Series\n"},
  };
  for (const auto& move : moves) {
    const std::string said = fenrir.After(move.keys);
    if (*move.said != '\0') {
      EXPECT_EQ(said, move.said) << "after " << move.keys;
    }
  }

  // The plot of cos t, in words.
  fenrir.After("\r");
  fenrir.After("0\r2\r2\r1,0\r");
  const std::string plot = fenrir.After("0,0\r");
  EXPECT_NE(plot.find("Fmax plus 1.00 at 0 degrees, Fmin dash 1.00 at 180 degrees."), std::string::npos) << plot;
  EXPECT_NE(plot.find("It crosses zero 2 times, at 90 and 270 degrees."), std::string::npos) << plot;
  EXPECT_NE(plot.find("Function extrema: Fmin dash 1.00 and Fmax plus 1.00"), std::string::npos) << plot;

  // The chart of a square wave's eight samples.
  fenrir.After("\r");
  fenrir.After("n\r");
  fenrir.After("n\r");
  fenrir.After("1\r");
  fenrir.After("8\r1\r1\r1\r1\r-1\r-1\r-1\r-1\r");
  const std::string chart = fenrir.After("\r");
  for (const char* magnitude :
       {"Harmonic 0: 0.", "Harmonic 1: 1.30656290054321.", "Harmonic 2: 0.", "Harmonic 3: .54119610786438.",
        "Harmonic 4: 0.", "Harmonic 5: .54119610786438.", "Harmonic 6: 0.", "Harmonic 7: 1.30656325817108.",
        "Harmonic 8: 0.", "Harmonic 9: 1.30656266212463.", "Harmonic 10: 0."}) {
    // Fenrir reads the rows of a new screen as one utterance, a comma
    // between them.
    EXPECT_NE(chart.find(" " + std::string(magnitude) + " ,"), std::string::npos) << magnitude << "\n" << chart;
  }
}

}  // namespace
}  // namespace qx
