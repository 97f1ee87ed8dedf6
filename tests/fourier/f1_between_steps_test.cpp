// F1 pressed while a tool computes, between two steps of a long loop or of
// its prologue and not at a wait: the look at the keyboard that finds the
// press interrupts there, and nothing more is computed or shown before
// "INTERRUPTED!".
#include <gtest/gtest.h>

#include <string>

#include "fourier/fourier_tools.h"
#include "fourier_tool_fixture.h"
#include "shell/start_up.h"

namespace qx {
namespace {

using test::Dump;
using test::Outcome;

const std::string kSquareWave = "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}";
constexpr std::string_view kClosingQuestion = "   Do you want coefficients for another f(t)? (Y or N)";

class F1BetweenStepsTest : public test::FourierToolTest {
 public:
  // How often tool looks at the keyboard with script until it waits for
  // a key the script does not have.
  // Each run starts as from the Fourier menu, with the F1 trap off.
  int PollsUntilIdle(Next (*tool)(MainProgram&), const std::string& script) {
    console.SetF1Trap(false);
    const int before = backend.Polls();
    EXPECT_EQ(Run(tool, script).outcome, Outcome::kWaitingForKey) << script << Dump(Screen());
    return backend.Polls() - before;
  }
};

// The coefficients tool between its waits: the sums and their result
// lines, the plot's points and lines, the rows of the amplitude table.
// A step starts with the key the tool waits for before it; an F1 at every
// look at the keyboard from that key to the next wait interrupts at that
// look: after it come only the look that finds nothing more typed and the
// closing question's wait.
TEST_F(F1BetweenStepsTest, EveryLookWhileTheCoefficientsToolComputesInterruptsThere) {
  struct Step {
    const char* name;
    std::string keys;  // to the next wait
  };
  for (const Step& step :
       {Step{"the sums and their result lines", kSquareWave}, Step{"the plot", kSquareWave + "{ENTER}{ENTER}"},
        Step{"the amplitude table", kSquareWave + "{ENTER}{ENTER}{ENTER}y{ENTER}"}}) {
    SCOPED_TRACE(step.name);
    const std::string toTheWaitBefore = step.keys.substr(0, step.keys.size() - 7);  // without the last ENTER
    const int start = PollsUntilIdle(RunCoefficientsTool, toTheWaitBefore);
    const int end = PollsUntilIdle(RunCoefficientsTool, step.keys);
    ASSERT_GT(end - start, 100) << "the step looks at the keyboard between its many parts";
    for (int poll = start + 1; poll < end; ++poll) {
      backend.TypeAheadAtPoll(poll, "{F1}");
      ASSERT_EQ(PollsUntilIdle(RunCoefficientsTool, step.keys), poll + 2) << "F1 at look " << poll << Dump(Screen());
      ASSERT_EQ(Trimmed(2), "INTERRUPTED!") << "F1 at look " << poll << Dump(Screen());
      ASSERT_EQ(Trimmed(3), kClosingQuestion) << "F1 at look " << poll;
      ASSERT_EQ(Screen().mode, 0) << "F1 at look " << poll;
    }
  }
}

// The plot of 3E38 - 1E38 sin t overflows a single once sin t is below
// -0.4, from about the 72nd of its 126 points on. An F1 pressed while the
// first points are computed interrupts before those are reached.
TEST_F(F1BetweenStepsTest, F1WhileThePlotPointsAreComputedInterruptsBeforeTheLaterOnes) {
  const std::string toThePlot = "3E38{ENTER}2{ENTER}2{ENTER}0,-1E38{ENTER}0,0";
  const test::RunResult unpressed = Run(RunSeriesPlotter, toThePlot + "{ENTER}");
  ASSERT_EQ(unpressed.outcome, Outcome::kFailed) << Dump(Screen());
  ASSERT_EQ(unpressed.errorNumber, 6);

  console.Screen(0);
  const int start = PollsUntilIdle(RunSeriesPlotter, toThePlot);
  // A few looks go to switching to the graphics screen; the twentieth
  // after the ENTER falls among the first points.
  backend.TypeAheadAtPoll(start + 20, "{F1}");
  console.SetF1Trap(false);
  ASSERT_EQ(Run(RunSeriesPlotter, toThePlot + "{ENTER}").outcome, Outcome::kWaitingForKey) << Dump(Screen());
  EXPECT_EQ(Screen().mode, 0);
  const int row = RowStartingWith("INTERRUPTED!");
  ASSERT_GT(row, 0) << Dump(Screen());
  EXPECT_EQ(Trimmed(row + 1), "   Do you have another truncated series to plot? (Y or N)") << Dump(Screen());
}

// The prologue reads QXDAT a field at a time, each field a step, with the
// F1 trap already on. An F1 at any look at the keyboard from the tool's
// start to its first wait (the reading of QXDAT included) interrupts
// there: the handler runs (the two graphical tools read QXDAT again in it)
// and the closing question follows; nothing of the abandoned reading stays
// open, so the next reading of QXDAT, the main menu's, works too.
TEST_F(F1BetweenStepsTest, EveryLookOfAToolsPrologueInterruptsThere) {
  struct ToolCase {
    const char* name;
    Next (*tool)(MainProgram&);
    std::string_view closingQuestion;
  } const tools[] = {
      {"coefficients", RunCoefficientsTool, kClosingQuestion},
      {"series plotter", RunSeriesPlotter, "   Do you have another truncated series to plot? (Y or N)"},
      {"gcd", RunGcdTool, "  Do you have 2 other numbers for which you want the GCD? (Y or N)"},
      {"rational", RunRationalTool, "   Do you want to try another approximation? (Y or N)?"},
  };
  for (const ToolCase& t : tools) {
    SCOPED_TRACE(t.name);
    const int looks = PollsUntilIdle(t.tool, "");
    ASSERT_GT(looks, 7) << "the opening of QXDAT and its six fields are steps of their own";
    // The last look is the first line input's, which takes the press away
    // until ENTER.
    for (int poll = 1; poll < looks; ++poll) {
      backend.TypeAheadAtPoll(poll, "{F1}");
      console.SetF1Trap(false);
      const test::RunResult result = Run(t.tool, "");
      ASSERT_EQ(result.outcome, Outcome::kWaitingForKey)
          << "F1 at look " << poll << ": error " << result.errorNumber << Dump(Screen());
      const int row = RowStartingWith("INTERRUPTED!");
      ASSERT_GT(row, 0) << "F1 at look " << poll << Dump(Screen());
      ASSERT_EQ(Trimmed(row + 1), t.closingQuestion) << "F1 at look " << poll << Dump(Screen());
      const test::RunResult mainMenu = Run("", [this] { RunStartUp(program); });
      ASSERT_EQ(mainMenu.outcome, Outcome::kWaitingForKey)
          << "F1 at look " << poll << ", then the main menu: error " << mainMenu.errorNumber << Dump(Screen());
    }
  }
}

}  // namespace
}  // namespace qx
