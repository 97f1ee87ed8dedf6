/*
 * Checks the Fourier coefficients of typed samples at two levels. The FourierSums tests call the
 * summing functions directly through Analyse, which prepares the table, angle step and scale, and
 * compare the numbers with values known from theory. The CoefficientsToolTest tests drive the
 * whole tool with key scripts and read the screen where the keys run out. A script therefore has
 * to answer the prompts in the tool's order: count, samples, magnitudes prompt, chart, plot, table
 * offer, closing question.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fourier/fourier_tool_fixture.h"
#include "fourier/fourier_tools.h"
#include "fourier/series_values.h"

namespace qx {
namespace {

using CoefficientsToolTest = test::FourierToolTest;
using test::Dump;
using test::Outcome;

constexpr std::string_view kClosingQuestion = "   Do you want coefficients for another f(t)? (Y or N)";

struct Analysis {
  float averageValue;
  std::vector<Harmonic> harmonics;  // element k - 1 is harmonic k
};

// The sums as the tool forms them from the typed samples.
Analysis Analyse(const std::vector<float>& values) {
  // The table starts at zero and is filled from element 1, so sample i of the tool stands at index
  // i and element 0 stays unused.
  SampleTable samples{};
  for (std::size_t i = 0; i < values.size(); ++i) samples[i + 1] = values[i];
  // The count is a float because the tool also accepts a fractional count and divides by it.
  const auto sampleCount = static_cast<float>(values.size());
  // The step is worked out in double from a pi already rounded to single, then rounded to single
  // again. Eight samples give 2 * pi / 8, about 0.7854, and a scale factor of 2 / 8 = 0.25.
  const auto angleStep = static_cast<float>(2 * static_cast<double>(3.1415927f) / sampleCount);
  const auto scaleFactor = static_cast<float>(2.0 / sampleCount);
  Analysis analysis{AverageOfSamples(samples, sampleCount), {}};
  for (int k = 1; k <= 10; ++k) {
    analysis.harmonics.push_back(HarmonicOfSamples(samples, sampleCount, angleStep, scaleFactor, k, kSinglePi));
  }
  return analysis;
}

// One cycle of f, sampled from one step after the start up to the full turn. With count 8 the
// first sample is f at 45 degrees and the last is f at 360 degrees, which matches the angles the
// sums give to samples 1 to 8.
std::vector<float> Cycle(int count, double (*f)(double)) {
  std::vector<float> values;
  for (int i = 1; i <= count; ++i) values.push_back(static_cast<float>(f(2 * M_PI * i / count)));
  return values;
}

// The step is 90 degrees, so for harmonics 4 and 8 each sample falls on a whole turn, where the
// cosine is 1: the sum is 4, times 2 / 4 gives 2. For the other harmonics the four cosines cancel.
TEST(FourierSums, FourSamplesOfOneRepeatInHarmonicsFourAndEight) {
  const Analysis a = Analyse({1, 1, 1, 1});
  EXPECT_EQ(a.averageValue, 1.0f);
  for (int k = 1; k <= 10; ++k) {
    const Harmonic& h = a.harmonics[k - 1];
    EXPECT_NEAR(h.cosineCoef, k % 4 == 0 ? 2 : 0, 1e-6) << "k = " << k;
    EXPECT_EQ(h.sineCoef, 0.0f) << "k = " << k;  // under 0.0009, so exactly 0
    EXPECT_EQ(h.phaseAngle, 0.0f) << "k = " << k;
  }
}

// The phase angle is that of a cosine, magnitude * cos(angle + phase). A sine is a cosine delayed
// by a quarter turn, hence -90, and a negated cosine gives 180.
TEST(FourierSums, AnglesOfCosineSineAndNegatedCosine) {
  struct Case {
    std::string_view name;
    std::vector<float> samples;
    float cosineCoef, sineCoef, phaseAngle;
  };
  const std::vector<Case> cases = {
      {"cos", Cycle(8, [](double a) { return std::cos(a); }), 1, 0, 0},
      {"sin", Cycle(8, [](double a) { return std::sin(a); }), 0, 1, -90},
      {"-cos", Cycle(8, [](double a) { return -std::cos(a); }), -1, 0, 180},
  };
  for (const Case& c : cases) {
    const Analysis a = Analyse(c.samples);
    // Eight samples: harmonics 7 and 9 alias harmonic 1 (9 fully, 7 with
    // the sine mirrored).
    for (int k : {1, 9}) {
      const Harmonic& h = a.harmonics[k - 1];
      EXPECT_NEAR(h.cosineCoef, c.cosineCoef, 1e-5) << c.name << " k " << k;
      EXPECT_NEAR(h.sineCoef, c.sineCoef, 1e-5) << c.name << " k " << k;
      EXPECT_NEAR(h.magnitude, 1, 1e-5) << c.name << " k " << k;
      EXPECT_EQ(h.phaseAngle, c.phaseAngle) << c.name << " k " << k;
    }
    // Only the cosine coefficient of harmonic 7 is compared, since its sine coefficient has the
    // opposite sign to that of harmonic 1.
    EXPECT_NEAR(a.harmonics[6].cosineCoef, c.cosineCoef, 1e-5) << c.name;
    // The small-value rule makes the vanishing coefficients exactly 0.
    EXPECT_EQ(c.name == "sin" ? a.harmonics[0].cosineCoef : a.harmonics[0].sineCoef, 0.0f) << c.name;
    // A pure first harmonic has no second one. With both coefficients 0 there is no direction to
    // measure, and the angle is expected to be 0.
    EXPECT_EQ(a.harmonics[1].magnitude, 0.0f) << c.name;
    EXPECT_EQ(a.harmonics[1].phaseAngle, 0.0f) << c.name;
  }
}

// The samples are taken to lie at 45, 90, ... 360 degrees. The signed cosines then add up to -2
// and the sines to 4.8284, and times 0.25 this gives -0.5 and 1.2071. Counting from 0 degrees
// instead would turn the cosine coefficient into +0.5, so this test pins the offset.
TEST(FourierSums, TheFirstSampleBelongsToOneStepAfterTheStart) {
  const Analysis a = Analyse({1, 1, 1, 1, -1, -1, -1, -1});
  const Harmonic& h = a.harmonics[0];
  EXPECT_NEAR(h.cosineCoef, -0.5, 1e-5);
  EXPECT_NEAR(h.sineCoef, 1.2071068, 1e-5);
  EXPECT_NEAR(h.magnitude, 1.3065630, 1e-5);
  EXPECT_NEAR(h.phaseAngle, -112.5, 1e-4);
}

TEST_F(CoefficientsToolTest, ResultLinesForASquareWave) {
  ASSERT_EQ(
      Run(RunCoefficientsTool, "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}").outcome,
      Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(25), "   Hit <RETURN> to see the Fourier magnitudes.") << Dump(Screen());
  // The result rows are located from the average's row, so the checks do not depend on how far the
  // screen has scrolled.
  const int average = RowStartingWith("   The average value is ");
  ASSERT_GT(average, 0) << Dump(Screen());
  EXPECT_EQ(Trimmed(average), "   The average value is +0.000E+00");
  // Row is compared untrimmed here, so the text with its trailing blanks has to fill all 80
  // columns.
  EXPECT_EQ(Row(average + 1), std::string(7, ' ') + "A( 1 ) =    " + "   -0.50000E+00" + std::string(12, ' ') +
                                  "B( 1 ) =     " + "   +1.20711E+00" + std::string(6, ' '))
      << Dump(Screen());
  // With eight samples harmonic 10 repeats harmonic 2, which this square wave lacks, so both
  // coefficients print as zero.
  EXPECT_EQ(Trimmed(average + 10), std::string(7, ' ') + "A( 10 ) =   " + "   +0.00000E+00" + std::string(12, ' ') +
                                       "B( 10 ) =    " + "   +0.00000E+00");
  // The ten coefficient rows end at average + 10. A blank row parts them from the ten rows of
  // magnitudes and angles, which run from average + 12 to average + 21.
  EXPECT_EQ(Trimmed(average + 11), "");
  EXPECT_EQ(Trimmed(average + 12), std::string(7, ' ') + "Mag( 1 ) =  " + "   +1.30656E+00" + std::string(12, ' ') +
                                       "Ang( 1 ) =   " + " -112.50000E+00");
  EXPECT_EQ(Trimmed(average + 22), "");
}

// Only two of the four samples are typed, so the last row is the third question, still open.
TEST_F(CoefficientsToolTest, PromptsAndSampleInput) {
  ASSERT_EQ(Run(RunCoefficientsTool, "4{ENTER}1{ENTER}1{ENTER}").outcome, Outcome::kWaitingForKey);
  const std::vector<std::string> expected = {
      "                          FOURIER SERIES COEFFICIENTS",
      "",
      "",
      "   How many data points will you give me per cycle? 4",
      "   Ok, enter 4 sampled values, each followed by <ENTER>.",
      "? 1",
      "? 1",
      "?",
  };
  ExpectRowsFrom(1, expected);
}

// The limit applies to the count as typed, not to its whole part: 100 is accepted, but 100.5 is
// refused just like 101, and the question is asked again.
TEST_F(CoefficientsToolTest, SampleCounts) {
  struct Case {
    std::string answers;
    std::vector<std::string> rows;  // consecutive rows, the first found on the screen
  };
  const std::string question = "   How many data points will you give me per cycle?";
  for (const Case& c : {
           Case{"100{ENTER}", {question + " 100", "   Ok, enter 100 sampled values, each followed by <ENTER>.", "?"}},
           Case{"101{ENTER}100.5{ENTER}",
                {question + " 101", "        Too many! Sorry.", question + " 100.5", "        Too many! Sorry.",
                 question}},
           // A fractional count asks for its whole part of samples.
           Case{"4.5{ENTER}1{ENTER}1{ENTER}1{ENTER}1",
                {"   Ok, enter 4.5 sampled values, each followed by <ENTER>.", "? 1", "? 1", "? 1", "? 1"}},
           // Below 1, no sample is asked for.
           Case{".5{ENTER}",
                {"   Ok, enter .5 sampled values, each followed by <ENTER>.", "   The average value is +0.000E+00",
                 "       A( 1 ) =       +0.00000E+00            B( 1 ) =        +0.00000E+00"}},
       }) {
    // Stop at the first question the script leaves unanswered.
    const test::RunResult result = Run(RunCoefficientsTool, c.answers);
    ASSERT_EQ(result.outcome, Outcome::kWaitingForKey) << c.answers;
    int row = 0;
    // Finds the topmost row that equals the first expected one; row stays 0 when there is none.
    for (int r = 1; r <= kRows && row == 0; ++r) row = Trimmed(r) == c.rows[0] ? r : 0;
    ASSERT_GT(row, 0) << c.answers << Dump(Screen());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(Trimmed(row + static_cast<int>(i)), c.rows[i]) << c.answers << Dump(Screen());
    }
  }
}

// A count of 4.5 asks for four samples and divides by 4.5: four samples of
// 1 average 4 / 4.5, and harmonic 1 is 2 / 4.5 times the sums over the
// angles of 80, 160, 240 and 320 degrees.
TEST_F(CoefficientsToolTest, AFractionalCountIsTheDivisor) {
  ASSERT_EQ(Run(RunCoefficientsTool, "4.5{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}").outcome, Outcome::kWaitingForKey);
  const int average = RowStartingWith("   The average value is ");
  ASSERT_GT(average, 0) << Dump(Screen());
  EXPECT_EQ(Trimmed(average), "   The average value is +0.889E+00") << Dump(Screen());
  // The cosines of the four angles add up to -0.5 and the sines to about -0.182; times 2 / 4.5
  // this gives the two printed values.
  EXPECT_EQ(Trimmed(average + 1), std::string(7, ' ') + "A( 1 ) =    " + "   -0.22222E+00" + std::string(12, ' ') +
                                      "B( 1 ) =     " + "   -8.08823E-02")
      << Dump(Screen());
}

// An answer that is not a number takes the same path as 0. The second ENTER is needed to get
// through that path, after which the tool returns with start-up as the next stop.
TEST_F(CoefficientsToolTest, ACountNotAboveZeroGoesToTheScoldingPath) {
  for (std::string_view count : {"0", "-1", "many"}) {
    ASSERT_EQ(Run(RunCoefficientsTool, std::string(count) + "{ENTER}{ENTER}").outcome, Outcome::kReturned) << count;
    EXPECT_EQ(next, Next::kStartUp) << count;
  }
}

// Samples whose sums are too large for a single end the program with the
// overflow report; nothing wrong is printed before it.
TEST_F(CoefficientsToolTest, SumsTooLargeForASingleAreAnOverflow) {
  // The largest single is about 3.4E38. Two samples of 3E38 already add up to 6E38. In the
  // alternating set the plain sum is 0, but harmonic 2 multiplies the samples by -1, 1, -1, 1, so
  // its terms all have the same sign and reach -12E38.
  for (std::string_view samples :
       {"2{ENTER}3E38{ENTER}3E38{ENTER}", "4{ENTER}3E38{ENTER}-3E38{ENTER}3E38{ENTER}-3E38{ENTER}"}) {
    const test::RunResult result = Run(RunCoefficientsTool, samples);
    ASSERT_EQ(result.outcome, Outcome::kFailed) << samples;
    EXPECT_EQ(result.errorNumber, 6) << samples;
    const std::string screen = Screen().ToString();
    for (std::string_view bad : {"Inf", "NaN", "inf", "nan"}) {
      EXPECT_EQ(screen.find(bad), std::string::npos) << bad << Dump(Screen());
    }
  }
}

// Ends with the last sample, so whatever a script appends first answers the magnitudes prompt.
const std::string kSquareWave = "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}";

// Each Run plays the tool from its beginning with a longer script, so the three stops are looked
// at one after the other.
TEST_F(CoefficientsToolTest, ChartThenPlotOfTenHarmonicsThenTableOffer) {
  ASSERT_EQ(Run(RunCoefficientsTool, kSquareWave + "{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().TextAt(24, 13, 57), "Hit <RETURN> to see the f(t) given by these 10 harmonics.") << Dump(Screen());
  EXPECT_EQ(Screen().mode, 9);
  ASSERT_EQ(Run(RunCoefficientsTool, kSquareWave + "{ENTER}{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(24), "   Hit <RETURN> to continue.") << Dump(Screen());
  EXPECT_TRUE(Row(23).starts_with("   Function extrema:  Fmin=")) << Dump(Screen());
  ASSERT_EQ(Run(RunCoefficientsTool, kSquareWave + "{ENTER}{ENTER}{ENTER}n{ENTER}").outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().mode, 0);
  // The typed n stands directly behind the question, as the keys are echoed there.
  EXPECT_EQ(Trimmed(1), "   Would you like a listing of the amplitudes? (Y or N)n") << Dump(Screen());
  EXPECT_EQ(Trimmed(2), "");
  EXPECT_EQ(Trimmed(3), "");
  EXPECT_EQ(Trimmed(4), kClosingQuestion);
  // The reset before the closing question switched the trap off.
  EXPECT_FALSE(console.F1TrapOn());
}

// Every prompt whose answer is ignored goes on whatever the line holds,
// also a number too large for a single or for a double: the answers of
// one prompt after the other are 1E39 and 1E400, the others plain ENTER.
TEST_F(CoefficientsToolTest, IgnoredAnswersNeverFail) {
  // Used only in the failure messages; the order has to match the values of tooLarge, where 0 to 2
  // are the single prompts and 3 stands for the pages of the table.
  const char* prompts[] = {"   Hit <RETURN> to see the Fourier magnitudes.",
                           "Hit <RETURN> to see the f(t) given by these 10 harmonics.", "   Hit <RETURN> to continue.",
                           "-MORE-"};
  for (int tooLarge = 0; tooLarge < 4; ++tooLarge) {
    // 1E39 is beyond a single but fits a double, 1E400 is beyond both, and the last answer adds a
    // comma and text behind the number.
    for (std::string_view answer : {"1E39{ENTER}", "1E400{ENTER}", "-1E39,x{ENTER}"}) {
      std::string script = kSquareWave;
      for (int prompt = 0; prompt < 3; ++prompt) script += prompt == tooLarge ? std::string(answer) : "{ENTER}";
      script += "y{ENTER}";
      // The number of page answers must be exactly five. With fewer the table would still be
      // waiting at a page, and one more would answer the closing question and make the tool
      // return.
      for (int page = 0; page < 5; ++page) script += tooLarge == 3 ? std::string(answer) : "{ENTER}";
      const test::RunResult result = Run(RunCoefficientsTool, script);
      ASSERT_EQ(result.outcome, Outcome::kWaitingForKey)
          << prompts[tooLarge] << " " << answer << ": error " << result.errorNumber << Dump(Screen());
      EXPECT_EQ(Trimmed(RowStartingWith(kClosingQuestion)), kClosingQuestion) << prompts[tooLarge] << Dump(Screen());
    }
  }
}

// F1 is pressed at five stages, from the sample input to the table offer, and must lead to the
// same text screen with the closing question each time, also out of the graphics screens.
TEST_F(CoefficientsToolTest, F1InterruptsUntilTheReset) {
  struct Case {
    std::string_view where;
    std::string script;
  };
  for (const Case& c : {
           Case{"during the samples", "8{ENTER}1{ENTER}{F1}1{ENTER}"},
           Case{"at the magnitudes prompt", kSquareWave + "{F1}{ENTER}"},
           Case{"while the chart is shown", kSquareWave + "{ENTER}{F1}{ENTER}"},
           Case{"while the plot is shown", kSquareWave + "{ENTER}{ENTER}{F1}{ENTER}"},
           Case{"at the table offer", kSquareWave + "{ENTER}{ENTER}{ENTER}{F1}y{ENTER}"},
       }) {
    ASSERT_EQ(Run(RunCoefficientsTool, c.script).outcome, Outcome::kWaitingForKey) << c.where;
    EXPECT_EQ(Screen().mode, 0) << c.where;
    EXPECT_EQ(Trimmed(1), "") << c.where << Dump(Screen());
    EXPECT_EQ(Trimmed(2), "INTERRUPTED!") << c.where << Dump(Screen());
    // The question stands with nothing typed behind it, although the scripts hold keys after the
    // F1: those keys must not count as its answer.
    EXPECT_EQ(Trimmed(3), kClosingQuestion) << c.where;
    EXPECT_EQ(Screen().At(2, 1).fg, 7) << c.where;
    EXPECT_EQ(Screen().At(2, 1).bg, 1) << c.where;
  }
}

}  // namespace
}  // namespace qx
