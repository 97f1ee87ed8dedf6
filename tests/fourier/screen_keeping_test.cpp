// Ctrl-P in the Fourier tools: the text screen of results, the amplitude
// chart, the plot and the table are kept as the headless console shows
// them, with the sound and the numbers of the series where they show it,
// and the tool goes on as if the key had not been pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fourier/fourier_tool_fixture.h"
#include "fourier/fourier_tools.h"
#include "services/screen_keeper.h"
#include "support/png_file.h"

namespace qx {
namespace {

using test::Dump;
using test::Outcome;

using ScreenKeepingTest = test::FourierToolTest;

// The screen a tool waits with after the script, without Ctrl-P.
ScreenModel ScreenWithout(const std::string& script) {
  HeadlessBackend backend(script);
  Console console(backend);
  MainProgram program{console, {}};
  EXPECT_EQ(test::RunUntilIdle([&] { RunCoefficientsTool(program); }).outcome, Outcome::kWaitingForKey);
  return console.Model();
}

// Each screen keeps what it shows: a screen of a series also its sound
// (.wav) and its numbers (.csv); every other screen only picture and text.
TEST_F(ScreenKeepingTest, TheResultsTheChartAndThePlotAreKeptAsShown) {
  const std::string squareWave = "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}";
  const std::string toTheTable = squareWave + "{ENTER}{ENTER}{ENTER}y{ENTER}";
  using Endings = std::vector<std::string>;
  const Endings pictureAndText{".png", ".txt"};
  const Endings numbers{".png", ".txt", ".csv"};
  const Endings soundAndNumbers{".png", ".txt", ".wav", ".csv"};
  struct Case {
    const char* name;
    int mode;            // graphicsMode of QXDAT
    int shownMode;       // the screen at the wait
    std::string script;  // up to the wait where Ctrl-P is pressed
    std::string prompt;  // the text on the screen there
    Endings endings;     // the files kept
  } const cases[] = {
      {"a sample asked for", 9, 0, "8{ENTER}1{ENTER}", "?", pictureAndText},
      {"results", 9, 0, squareWave, "Hit <RETURN> to see the Fourier magnitudes.", numbers},
      {"chart", 9, 9, squareWave + "{ENTER}", "Hit <RETURN> to see the f(t) given by these 10 harmonics.",
       soundAndNumbers},
      {"plot on the 640x200 screen", 8, 8, squareWave + "{ENTER}{ENTER}", "", soundAndNumbers},
      {"plot", 9, 9, squareWave + "{ENTER}{ENTER}", "", soundAndNumbers},
      {"a page of the table", 9, 0, toTheTable + "{ENTER}", "-MORE-", numbers},
      {"the closing question under the table's last page", 9, 0, toTheTable + "{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}",
       "Do you want coefficients for another f(t)?", pictureAndText},
      {"interrupted at the plot", 9, 0, squareWave + "{ENTER}{ENTER}{F1}{ENTER}", "INTERRUPTED!", pictureAndText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseGraphicsMode(c.mode);
    const std::size_t keptBefore = console.Keeper().Kept().size();
    const std::size_t filesBefore = console.Keeper().KeptFiles().size();
    ASSERT_EQ(Run(RunCoefficientsTool, c.script + "{CTRLP}").outcome, Outcome::kWaitingForKey) << Dump(Screen());
    EXPECT_EQ(Screen().mode, c.shownMode);
    EXPECT_NE(Screen().ToString().find(c.prompt), std::string::npos) << Dump(Screen());
    ASSERT_EQ(console.Keeper().Kept().size(), keptBefore + 1);
    const std::string name = console.Keeper().Kept().back();

    const ScreenModel without = ScreenWithout(c.script);
    EXPECT_EQ(Screen().ToString(), without.ToString()) << "Ctrl-P reached the tool" << Dump(Screen());
    EXPECT_EQ(Screen().cursorCol, without.cursorCol);
    EXPECT_EQ(Screen().framebuffer.pixels, without.framebuffer.pixels);

    std::vector<std::string> wantFiles;
    for (const std::string& ending : c.endings) wantFiles.push_back(name + ending);
    const std::vector<std::string>& files = console.Keeper().KeptFiles();
    EXPECT_EQ(std::vector<std::string>(files.begin() + static_cast<std::ptrdiff_t>(filesBefore), files.end()),
              wantFiles);
    for (const char* ending : {".wav", ".csv"}) {
      const bool kept = std::find(c.endings.begin(), c.endings.end(), ending) != c.endings.end();
      EXPECT_EQ(std::filesystem::exists(name + ending), kept) << ending;
    }
    // A graphics screen's text holds its picture told in words under the
    // rows; a text screen's is its rows alone.
    std::string text = Screen().ToString();
    EXPECT_EQ(Screen().description.empty(), c.shownMode == 0);
    if (c.shownMode != 0) text += "\n";
    for (const std::string& line : Screen().description) text += line + "\n";
    EXPECT_EQ(test::TempFolder::Read(name + ".txt"), text);
    const ScreenPicture shown = PictureOfScreen(Screen());
    EXPECT_EQ(shown.pixels.heightPx, c.shownMode == 8 ? 200 : 350);
    EXPECT_EQ(test::PictureDiffers(test::ReadPngFile(name + ".png"), shown.pixels, shown.mode), "");
  }
}

}  // namespace
}  // namespace qx
