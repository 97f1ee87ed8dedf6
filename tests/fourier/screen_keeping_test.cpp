// Ctrl-P in the Fourier tools: the text screen of results, the amplitude
// chart and the plot are kept as the headless console shows them, and the
// tool goes on as if the key had not been pressed.
#include <gtest/gtest.h>

#include <string>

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

TEST_F(ScreenKeepingTest, TheResultsTheChartAndThePlotAreKeptAsShown) {
  const std::string squareWave = "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}";
  struct Case {
    const char* name;
    int mode;            // graphicsMode of QXDAT
    int shownMode;       // the screen at the wait
    std::string script;  // up to the wait where Ctrl-P is pressed
    std::string prompt;  // the text on the screen there
  } const cases[] = {
      {"results", 9, 0, squareWave, "Hit <RETURN> to see the Fourier magnitudes."},
      {"chart", 9, 9, squareWave + "{ENTER}", "Hit <RETURN> to see the f(t) given by these 10 harmonics."},
      {"plot on the 640x200 screen", 8, 8, squareWave + "{ENTER}{ENTER}", ""},
      {"plot", 9, 9, squareWave + "{ENTER}{ENTER}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseGraphicsMode(c.mode);
    const std::size_t keptBefore = console.Keeper().Kept().size();
    ASSERT_EQ(Run(RunCoefficientsTool, c.script + "{CTRLP}").outcome, Outcome::kWaitingForKey) << Dump(Screen());
    EXPECT_EQ(Screen().mode, c.shownMode);
    EXPECT_NE(Screen().ToString().find(c.prompt), std::string::npos) << Dump(Screen());
    ASSERT_EQ(console.Keeper().Kept().size(), keptBefore + 1);
    const std::string name = console.Keeper().Kept().back();

    const ScreenModel without = ScreenWithout(c.script);
    EXPECT_EQ(Screen().ToString(), without.ToString()) << "Ctrl-P reached the tool" << Dump(Screen());
    EXPECT_EQ(Screen().cursorCol, without.cursorCol);
    EXPECT_EQ(Screen().framebuffer.pixels, without.framebuffer.pixels);

    EXPECT_EQ(test::TempFolder::Read(name + ".txt"), Screen().ToString());
    const ScreenPicture shown = PictureOfScreen(Screen());
    EXPECT_EQ(shown.pixels.heightPx, c.shownMode == 8 ? 200 : 350);
    EXPECT_EQ(test::PictureDiffers(test::ReadPngFile(name + ".png"), shown.pixels, shown.mode), "");
  }
}

}  // namespace
}  // namespace qx
