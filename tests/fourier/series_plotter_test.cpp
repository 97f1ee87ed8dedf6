#include <gtest/gtest.h>

#include <cmath>

#include "fourier/fourier_tool_fixture.h"
#include "fourier/fourier_tools.h"
#include "fourier/series_values.h"

namespace qx {
namespace {

using SeriesPlotterTest = test::FourierToolTest;
using test::Dump;
using test::Outcome;

constexpr std::string_view kClosingQuestion = "   Do you have another truncated series to plot? (Y or N)";

TEST(MagnitudePhaseToCosSin, TurnsAnAngleIntoADelay) {
  struct Case {
    float magnitude, angleDeg, cosine, sine;
  };
  for (const Case& c : {Case{1, 0, 1, 0}, Case{2, 180, -2, 0}, Case{3, -90, 0, -3}, Case{1, 60, 0.5f, 0.866025f}}) {
    const CosSinPair pair = MagnitudePhaseToCosSin(kSinglePi, c.magnitude, c.angleDeg);
    EXPECT_NEAR(pair.cosine, c.cosine, 1e-6) << c.magnitude << " at " << c.angleDeg;
    EXPECT_NEAR(pair.sine, c.sine, 1e-6) << c.magnitude << " at " << c.angleDeg;
  }
  // With the single pi, 90 degrees is not exactly a quarter turn.
  const CosSinPair quarter = MagnitudePhaseToCosSin(kSinglePi, 1, 90);
  EXPECT_NE(quarter.cosine, 0.0f);
  EXPECT_NEAR(quarter.cosine, -4.37e-8, 1e-9);
  EXPECT_EQ(quarter.sine, 1.0f);
}

TEST_F(SeriesPlotterTest, PromptsUpToThePairs) {
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2{ENTER}1{ENTER}1,0{ENTER}").outcome, Outcome::kWaitingForKey);
  const std::vector<std::string> expected = {
      "                PLOT A TRUNCATED (FINITE LENGTH) FOURIER SERIES",
      "",
      "",
      "",
      "   What is the average value of f(t)? 0",
      "   How many harmonics do you wish to include in the series? 2",
      "",
      "   In what form is each term that you will give me?: 1) Magnitude",
      "   and phase angle, or 2) Cos and Sin magnitudes?",
      "(Which, 1 or 2)? 1",
      "",
      "   Ok, for each of the 2 harmonics, give me a pair of numbers:",
      "   i.e., two numbers separated by a comma.",
      "   (Magnitude, Phase angle in degrees)",
      "",
      "# 1           1,0",
      "# 2",
  };
  ExpectRowsFrom(1, expected);
  EXPECT_EQ(Screen().cursorRow, 17);
  EXPECT_EQ(Screen().cursorCol, 15);  // the pair is typed from the next print zone
  EXPECT_EQ(Screen().At(1, 17).fg, 7);
  EXPECT_EQ(Screen().At(1, 17).bg, 1);
}

TEST_F(SeriesPlotterTest, FormQuestionIsRepeatedUntilOneToTwo) {
  struct Case {
    std::string answers;  // form answers, each ended by ENTER
    int prompts;          // times "(Which, 1 or 2)" is shown
    std::string_view formLine;
  };
  for (const Case& c : {Case{"1.5{ENTER}", 1, "   (Magnitude, Phase angle in degrees)"},
                        Case{"2{ENTER}", 1, "   (Cos magnitude,  Sin magnitude)"},
                        Case{"0{ENTER}2.5{ENTER}3{ENTER}x{ENTER}2{ENTER}", 5, "   (Cos magnitude,  Sin magnitude)"}}) {
    ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2{ENTER}" + c.answers).outcome, Outcome::kWaitingForKey);
    for (int k = 0; k < c.prompts; ++k) {
      EXPECT_TRUE(Row(10 + k).starts_with("(Which, 1 or 2)? ")) << c.answers << Dump(Screen());
    }
    EXPECT_EQ(Trimmed(10 + c.prompts), "") << c.answers << Dump(Screen());
    EXPECT_EQ(Trimmed(13 + c.prompts), c.formLine) << c.answers << Dump(Screen());
  }
}

// A count of 2.5 is shown as typed and asks for its whole part of pairs.
TEST_F(SeriesPlotterTest, FractionalCountAsksForItsWholePartOfPairs) {
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2.5{ENTER}2{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(12), "   Ok, for each of the 2.5 harmonics, give me a pair of numbers:") << Dump(Screen());
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2.5{ENTER}2{ENTER}1,0{ENTER}0,0{ENTER}").outcome, Outcome::kWaitingForKey);
  // The third pair is never asked for: the plot is shown.
  EXPECT_EQ(Screen().mode, 9) << Dump(Screen());
  EXPECT_EQ(Trimmed(23), "   Function extrema:  Fmin=   -1.00    and Fmax=   +1.00");
}

TEST_F(SeriesPlotterTest, TooFewHarmonicsGoToTheScoldingPath) {
  for (std::string_view count : {"1", "0", "-3", "two"}) {
    const test::RunResult result = Run(RunSeriesPlotter, "0{ENTER}" + std::string(count) + "{ENTER}{ENTER}");
    ASSERT_EQ(result.outcome, Outcome::kReturned) << count << Dump(Screen());
    EXPECT_EQ(next, Next::kStartUp) << count;
    EXPECT_FALSE(console.F1TrapOn());
  }
}

// More harmonics than the tables hold: refused like too many samples in
// the coefficients tool, and the count is asked again.
TEST_F(SeriesPlotterTest, MoreThanTwentyHarmonicsAreAskedAgain) {
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}21{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(7), "        Too many! Sorry.") << Dump(Screen());
  EXPECT_EQ(Trimmed(8), "   How many harmonics do you wish to include in the series?");
  // 20.5 means harmonics 1 to 20, which fit.
  std::string script = "0{ENTER}21{ENTER}20.5{ENTER}2{ENTER}";
  for (int n = 1; n <= 20; ++n) script += "0,0{ENTER}";
  ASSERT_EQ(Run(RunSeriesPlotter, script).outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().mode, 9) << Dump(Screen());
}

// cos t drawn from typed pairs; the curve of sin t is the same whether it
// is given as magnitude and phase or as cosine and sine magnitudes.
TEST_F(SeriesPlotterTest, SineInBothFormsDrawsTheSameCurve) {
  UseGraphicsMode(8);
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2{ENTER}1{ENTER}1,90{ENTER}0,0{ENTER}").outcome, Outcome::kWaitingForKey);
  const Framebuffer magnitudePhase = Screen().framebuffer;
  EXPECT_EQ(Trimmed(23), "   Function extrema:  Fmin=   -1.00    and Fmax=   +1.00") << Dump(Screen());
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2{ENTER}2{ENTER}0,1{ENTER}0,0{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(magnitudePhase.pixels, Screen().framebuffer.pixels);
  // The peak a quarter period after the start: the middle of the curve's
  // topmost row of pixels.
  const Framebuffer& fb = Screen().framebuffer;
  for (int y = 0; y <= 166; ++y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x <= 630; ++x) {
      if (fb.At(x, y) != 4) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) {
      EXPECT_NEAR((first + last) / 2.0, 630 * (kSinglePi / 2) / (2 * kSinglePi + 0.05), 3) << "row " << y;
      break;
    }
  }
}

TEST_F(SeriesPlotterTest, AfterThePlotTheTableOfferThenTheClosingQuestion) {
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}2{ENTER}2{ENTER}1,0{ENTER}0,0{ENTER}{ENTER}n{ENTER}").outcome,
            Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().mode, 0);
  EXPECT_EQ(Trimmed(1), "   Would you like a listing of the amplitudes? (Y or N)n") << Dump(Screen());
  EXPECT_EQ(Trimmed(2), "");
  EXPECT_EQ(Trimmed(3), kClosingQuestion);
}

// F1 at any step: the typed line is completed, the text screen comes back
// in the normal colours, "INTERRUPTED!" and the closing question follow.
TEST_F(SeriesPlotterTest, F1InterruptsAtEveryStep) {
  struct Case {
    std::string_view where;
    std::string script;
  };
  for (const Case& c : {
           Case{"during a line input", "{F1}5{ENTER}"},
           Case{"during the pairs", "0{ENTER}2{ENTER}1{ENTER}1,{F1}0{ENTER}"},
           Case{"while the graph is shown", "0{ENTER}2{ENTER}1{ENTER}1,0{ENTER}0,0{ENTER}{F1}{ENTER}"},
           Case{"during the table", "0{ENTER}2{ENTER}1{ENTER}1,0{ENTER}0,0{ENTER}{ENTER}y{ENTER}{F1}{ENTER}"},
       }) {
    ASSERT_EQ(Run(RunSeriesPlotter, c.script).outcome, Outcome::kWaitingForKey) << c.where;
    EXPECT_EQ(Screen().mode, 0) << c.where;
    const int row = RowStartingWith("INTERRUPTED!");
    ASSERT_GT(row, 1) << c.where << Dump(Screen());
    EXPECT_EQ(Trimmed(row - 1), "") << c.where << Dump(Screen());
    EXPECT_EQ(Trimmed(row + 1), kClosingQuestion) << c.where << Dump(Screen());
    EXPECT_EQ(Screen().At(row, 1).fg, 7) << c.where;
    EXPECT_EQ(Screen().At(row, 1).bg, 1) << c.where;
  }
  // Until ENTER the line input goes on: nothing is shown for the key.
  ASSERT_EQ(Run(RunSeriesPlotter, "{F1}5").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(5), "   What is the average value of f(t)? 5") << Dump(Screen());
}

TEST_F(SeriesPlotterTest, F1AtTheClosingQuestionAsksItOnceMore) {
  const std::string pass = "0{ENTER}2{ENTER}2{ENTER}1,0{ENTER}0,0{ENTER}{ENTER}n{ENTER}";
  ASSERT_EQ(Run(RunSeriesPlotter, pass + "y{F1}{ENTER}").outcome, Outcome::kWaitingForKey);
  // The answer "y" is not used: the handler clears the screen for its text.
  EXPECT_EQ(Trimmed(1), "") << Dump(Screen());
  EXPECT_EQ(Trimmed(2), "INTERRUPTED!");
  EXPECT_EQ(Trimmed(3), kClosingQuestion);
  // Now F1 is an ordinary key.
  ASSERT_EQ(Run(RunSeriesPlotter, pass + "y{F1}{ENTER}{F1}n{ENTER}").outcome, Outcome::kReturned) << Dump(Screen());
  EXPECT_EQ(next, Next::kFourierMenu);
}

}  // namespace
}  // namespace qx
