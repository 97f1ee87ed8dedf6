// The closing question of each Fourier tool: a yes starts the tool again on
// the screen it starts with, with the F1 trap on; anything else leaves for
// the Fourier menu with the trap off.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fourier/fourier_tools.h"
#include "fourier_tool_fixture.h"
#include "support/case_name.h"

namespace qx {
namespace {

using test::Dump;
using test::Outcome;

// One row of the table at the end. The flag again decides which half of the test applies, and
// restartRows defaults to empty so that a row that leaves for the menu can omit it.
struct ClosingCase {
  const char* name;
  Next (*tool)(MainProgram&);
  std::string pass;  // the keys of one pass up to the closing question
  const char* answer;
  bool again;
  std::vector<std::pair<int, std::string>> restartRows = {};  // rows of the first screen, for a yes
};

const std::string kSquareWave = "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}";
// The three plain ENTERs pass the magnitudes prompt, the chart and the plot, and the n declines
// the listing of amplitudes, so the next key typed goes to the closing question.
const std::string kCoefficientsPass = kSquareWave + "{ENTER}{ENTER}{ENTER}n{ENTER}";
const std::string kPlotterPass = "0{ENTER}2{ENTER}2{ENTER}1,0{ENTER}0,0{ENTER}{ENTER}n{ENTER}";
const std::string kGcdPass = "5{ENTER}3{ENTER}";
const std::string kRationalPass = "2{ENTER}1{ENTER}";

const std::vector<std::pair<int, std::string>> kCoefficientsStart = {
    {1, "                          FOURIER SERIES COEFFICIENTS"}};
const std::vector<std::pair<int, std::string>> kPlotterStart = {
    {1, "                PLOT A TRUNCATED (FINITE LENGTH) FOURIER SERIES"},
    {5, "   What is the average value of f(t)?"}};
// Row 13 must end at its question mark and row 14 must be blank: an answer left over from the
// earlier pass would show behind the question.
const std::vector<std::pair<int, std::string>> kGcdStart = {
    {1, std::string(20, ' ') + "GREATEST COMMON DIVISOR OF TWO NUMBERS"}, {13, "  A = ?"}, {14, ""}};
const std::vector<std::pair<int, std::string>> kRationalStart = {{7, "   What is the number?"}, {8, ""}};

class ClosingQuestion : public test::FourierToolTest, public ::testing::WithParamInterface<ClosingCase> {};

// The tool runs twice: once without keys to record its first screen, then through a whole pass
// plus the answer. A script that runs out of keys gives kWaitingForKey, which is how a restarted
// tool is told from one that returned.
TEST_P(ClosingQuestion, YesStartsTheToolAgainAnythingElseLeavesForTheMenu) {
  const ClosingCase& c = GetParam();
  ASSERT_EQ(Run(c.tool, "").outcome, Outcome::kWaitingForKey);
  // Kept as a string before the second Run, because Screen() then shows the result of that run.
  const std::string firstScreen = Screen().ToString();

  const test::RunResult result = Run(c.tool, c.pass + c.answer + "{ENTER}");
  if (c.again) {
    ASSERT_EQ(result.outcome, Outcome::kWaitingForKey) << Dump(Screen());
    // The literal rows are needed beside the comparison with firstScreen: two starts that are
    // wrong in the same way would still equal each other.
    for (const auto& [row, text] : c.restartRows) EXPECT_EQ(Trimmed(row), text) << "row " << row << Dump(Screen());
    EXPECT_EQ(Screen().ToString(), firstScreen) << "a clean screen, as at the first start" << Dump(Screen());
    EXPECT_TRUE(console.F1TrapOn());
  } else {
    // Had the tool started again, it would be waiting at its first question instead of returning.
    ASSERT_EQ(result.outcome, Outcome::kReturned) << Dump(Screen());
    EXPECT_EQ(next, Next::kFourierMenu);
    EXPECT_FALSE(console.F1TrapOn());
  }
}

// The plotter gets the widest spread of answers: Y and a y after blanks count as yes, while a bare
// ENTER, an x and a y behind a comma count as no.
INSTANTIATE_TEST_SUITE_P(
    Tools, ClosingQuestion,
    ::testing::Values(ClosingCase{"coefficients yes", RunCoefficientsTool, kCoefficientsPass, "yes", true,
                                  kCoefficientsStart},
                      ClosingCase{"coefficients n", RunCoefficientsTool, kCoefficientsPass, "n", false},
                      ClosingCase{"coefficients nothing", RunCoefficientsTool, kCoefficientsPass, "", false},
                      // The trap is off at this closing question: F1 is an
                      // ordinary key of the answer.
                      ClosingCase{"coefficients F1 n", RunCoefficientsTool, kCoefficientsPass, "{F1}n", false},
                      ClosingCase{"plotter yes", RunSeriesPlotter, kPlotterPass, "yes", true, kPlotterStart},
                      ClosingCase{"plotter Y", RunSeriesPlotter, kPlotterPass, "Y", true, kPlotterStart},
                      ClosingCase{"plotter blanks y", RunSeriesPlotter, kPlotterPass, "  y", true, kPlotterStart},
                      ClosingCase{"plotter n", RunSeriesPlotter, kPlotterPass, "n", false},
                      ClosingCase{"plotter nothing", RunSeriesPlotter, kPlotterPass, "", false},
                      ClosingCase{"plotter comma y", RunSeriesPlotter, kPlotterPass, ",y", false},
                      ClosingCase{"plotter x", RunSeriesPlotter, kPlotterPass, "x", false},
                      ClosingCase{"gcd y", RunGcdTool, kGcdPass, "y", true, kGcdStart},
                      ClosingCase{"gcd n", RunGcdTool, kGcdPass, "n", false},
                      ClosingCase{"rational y", RunRationalTool, kRationalPass, "y", true, kRationalStart},
                      ClosingCase{"rational no", RunRationalTool, kRationalPass, "no", false}),
    test::NamedCase{});

}  // namespace
}  // namespace qx
