#include "fourier/plot_frame.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fourier/fourier_tool_fixture.h"
#include "services/errors.h"

namespace qx {
namespace {

// A series of harmonics 1 to upper, as the tools hand it over.
SeriesValues Series(float averageValue, float harmonicCount, std::initializer_list<std::pair<float, float>> terms,
                    int upper = 20) {
  SeriesValues series;
  series.averageValue = averageValue;
  series.harmonicCount = harmonicCount;
  series.cosineCoef.Dim(upper);
  series.sineCoef.Dim(upper);
  int n = 1;
  for (auto [cosine, sine] : terms) {
    series.cosineCoef[n] = cosine;
    series.sineCoef[n] = sine;
    ++n;
  }
  series.pi = kSinglePi;
  series.degreesPerRadian = 180 / kSinglePi;
  return series;
}

TEST(PlotValues, CosineOverOnePeriodHas126PointsAndItsExtremes) {
  const PlotValues plot = ComputePlotValues(Series(0, 2, {{1, 0}, {0, 0}}));
  EXPECT_EQ(plot.plotPointCount, 126);
  EXPECT_EQ(plot.Fmax, 1.0f);  // the first point, t = 0
  // The point nearest the middle of the period, t = 3.15, is not quite -1.
  EXPECT_NEAR(plot.Fmin, -0.99996, 5e-6);
  EXPECT_GT(plot.Fmin, -1.0f);
  // t grows by single additions of 0.05: the last point lies at 6.2500057,
  // not at 6.25 (where the cosine is 0.99944943), and its value is the
  // series there.
  EXPECT_EQ(plot.plotValue[126], 0.999449611f);
}

TEST(PlotValues, ExtremesIncludeTheAverageValue) {
  // All values above the average would leave Fmin above it; it starts there.
  const PlotValues plot = ComputePlotValues(Series(5, 2, {{0, 0}, {0, 0}}));
  EXPECT_EQ(plot.Fmin, 5.0f);
  EXPECT_EQ(plot.Fmax, 5.0f);
  for (int i = 1; i <= plot.plotPointCount; ++i) ASSERT_EQ(plot.plotValue[i], 5.0f) << i;
}

TEST(PlotValues, FractionalHarmonicCountStopsAtItsWholePart) {
  // Harmonic 3 would dominate if it were summed.
  const PlotValues plot = ComputePlotValues(Series(0, 2.5, {{1, 0}, {0, 1}, {100, 0}}));
  EXPECT_LT(plot.Fmax, 3.0f);
  EXPECT_GT(plot.Fmin, -3.0f);
}

TEST(PlotValues, ASumTooLargeForASingleIsAnOverflow) {
  const float big = std::numeric_limits<float>::max();
  EXPECT_EQ(test::ErrorNumberOf([&] { ComputePlotValues(Series(big, 2, {{big, 0}, {0, 0}})); }), err::kOverflow);
}

TEST(PlotValues, StepCheckRunsOncePerPoint) {
  int steps = 0;
  ComputePlotValues(Series(0, 2, {{1, 0}}), [&steps] { ++steps; });
  EXPECT_EQ(steps, 126);
}

TEST(GridStep, FollowsTheRangeTable) {
  struct Case {
    double range;
    float gridStep;
  };
  for (const Case& c : {Case{0, 0.1f},
                        {0.999, 0.1f},
                        {1, 0.2f},
                        {1.99, 0.2f},
                        {2, 0.5f},
                        {4.99, 0.5f},
                        {5, 1},
                        {9.99, 1},
                        {10, 1},
                        {14.5, 1},
                        {19.5, 2},
                        {25, 2},
                        {99.6, 10},
                        {32767, 3276},
                        // Past 16 bits the same rule goes on instead of overflowing.
                        {32767.5, 3276},
                        {32768.5, 3276},
                        {123456, 12345},
                        {1e30, 1e29f},
                        {6e38, 6e37f}}) {
    EXPECT_FLOAT_EQ(GridStep(c.range), c.gridStep) << "R = " << c.range;
  }
}

using PlotSeriesTest = test::FourierToolTest;

// Runs PlotSeries and OfferAmplitudeTable on the series with the script.
test::RunResult Plot(PlotSeriesTest& t, SeriesValues& series, PlotValues& plot, std::string_view script) {
  return t.Run(script, [&] {
    LoadSetupRecord(t.console, t.program.setup);
    PlotSeries(t.program, series, plot);
    OfferAmplitudeTable(t.program, series, plot);
  });
}

TEST_F(PlotSeriesTest, CaptionShowsTheExtremaUnderThePlot) {
  SeriesValues series = Series(0, 2, {{1, 0}, {0, 0}});
  PlotValues plot;
  ASSERT_EQ(Plot(*this, series, plot, "").outcome, test::Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().mode, 9) << test::Dump(Screen());
  EXPECT_EQ(Trimmed(22), "   The horiz.(time) range is from 0 to one period of the fundamental.");
  EXPECT_EQ(Trimmed(23), "   Function extrema:  Fmin=   -1.00    and Fmax=   +1.00");
  EXPECT_EQ(Trimmed(24), "   Hit <RETURN> to continue.");
  EXPECT_EQ(Screen().At(23, 28).fg, 7);
}

TEST_F(PlotSeriesTest, AfterReturnTheTextScreenIsClearedInTheNormalColours) {
  SeriesValues series = Series(0, 2, {{1, 0}});
  PlotValues plot;
  ASSERT_EQ(Plot(*this, series, plot, "{ENTER}").outcome, test::Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().mode, 0);
  EXPECT_EQ(Trimmed(1), "   Would you like a listing of the amplitudes? (Y or N)") << test::Dump(Screen());
  EXPECT_EQ(Trimmed(2), "");
  EXPECT_EQ(Screen().At(5, 40).bg, 1);
  EXPECT_EQ(Screen().At(1, 4).fg, 7);
}

TEST_F(PlotSeriesTest, ANoReleasesTheTermTablesAndZeroesThePlot) {
  SeriesValues series = Series(1, 2, {{1, 0}});
  PlotValues plot;
  ASSERT_EQ(Plot(*this, series, plot, "{ENTER}n{ENTER}").outcome, test::Outcome::kReturned);
  EXPECT_FALSE(series.cosineCoef.Dimensioned());
  EXPECT_FALSE(series.sineCoef.Dimensioned());
  for (float value : plot.plotValue) ASSERT_EQ(value, 0.0f);
  EXPECT_EQ(Screen().cursorRow, 3);  // after the answer's line and the empty one
  EXPECT_EQ(Screen().cursorCol, 1);
}

// The frame in mode 8: the vertical axis on the left edge and the curve in
// colour 4; in mode 2 only the one colour.
TEST_F(PlotSeriesTest, FrameAndCurveColoursByMode) {
  struct Case {
    int mode;
    int frameColour;
    int curveColour;
  };
  for (const Case& c : {Case{2, 1, 1}, Case{8, 15, 4}, Case{9, 15, 4}}) {
    UseGraphicsMode(c.mode);
    SeriesValues series = Series(0, 2, {{1, 0}});
    PlotValues plot;
    ASSERT_EQ(Plot(*this, series, plot, "").outcome, test::Outcome::kWaitingForKey);
    const Framebuffer& fb = Screen().framebuffer;
    const int bottom = c.mode == 9 ? 290 : 166;
    int axis = 0;
    for (int y = 0; y <= bottom; ++y) axis += fb.At(0, y) != 0;
    EXPECT_GT(axis, bottom * 9 / 10) << "mode " << c.mode;  // Fmin to Fmax is the window less its margins
    EXPECT_GT(CountPixels(c.curveColour), 600) << "mode " << c.mode;
    for (int x = 0; x < fb.widthPx; ++x) {
      for (int y = 0; y < fb.heightPx; ++y) {
        const int pixel = fb.At(x, y);
        // Text of the caption is colour 7; the plot uses only its colours.
        if (y <= bottom && x > 630) {
          ASSERT_EQ(pixel, 0) << "outside the viewport " << x << "," << y;
        }
        if (y <= bottom && pixel != 0 && c.mode != 2) {
          ASSERT_TRUE(pixel == c.frameColour || pixel == c.curveColour) << x << "," << y << " " << pixel;
        }
      }
    }
  }
}

// For each pixel row of the 640x200 plot's viewport, how many pixels show
// the frame colour 15: a dotted zero line lights every other one, a value
// grid line one in eight.
std::vector<int> FramePixelsPerRow(const Framebuffer& fb) {
  std::vector<int> counts;
  for (int y = 0; y <= 166; ++y) {
    int frame = 0;
    for (int x = 0; x <= 630; ++x) frame += fb.At(x, y) == 15;
    counts.push_back(frame);
  }
  return counts;
}

// The zero line is dotted every other pixel, and the value grid one pixel
// in eight: rows of the plot with those densities exist.
TEST_F(PlotSeriesTest, ZeroLineAndValueGridHaveTheirPatterns) {
  UseGraphicsMode(8);
  SeriesValues series = Series(0, 2, {{1, 0}});
  PlotValues plot;
  ASSERT_EQ(Plot(*this, series, plot, "").outcome, test::Outcome::kWaitingForKey);
  int zeroLines = 0;
  int gridLines = 0;
  for (int frame : FramePixelsPerRow(Screen().framebuffer)) {
    if (frame > 280 && frame < 340) ++zeroLines;
    if (frame > 70 && frame < 110) ++gridLines;
  }
  EXPECT_EQ(zeroLines, 1);
  // The range 1.99996 is below 2, so gridStep is 0.2: lines at 0.2 to 1 and
  // -0.2 to -1; those at 1.2 and -1.2 fall outside the window.
  EXPECT_EQ(gridLines, 10);
}

// A series on one side of zero: the zero line lies outside the window, and
// of the value grid only the lines inside the window show. The range
// 1.99996 gives gridStep 0.2: eleven lines from 4 to 6 above zero, or from
// -4 to -6 below it, where Fmin or Fmax is 4.00004 in size but the window
// reaches 0.05 further.
TEST_F(PlotSeriesTest, ASeriesOnOneSideOfZeroShowsOnlyTheGridLinesInItsWindow) {
  UseGraphicsMode(8);
  for (float averageValue : {5.0f, -5.0f}) {
    SeriesValues series = Series(averageValue, 2, {{1, 0}});
    PlotValues plot;
    ASSERT_EQ(Plot(*this, series, plot, "").outcome, test::Outcome::kWaitingForKey);
    int zeroLines = 0;
    int gridLines = 0;
    for (int frame : FramePixelsPerRow(Screen().framebuffer)) {
      if (frame > 280) ++zeroLines;
      if (frame > 70 && frame < 110) ++gridLines;
    }
    EXPECT_EQ(zeroLines, 0) << "average " << averageValue;
    EXPECT_EQ(gridLines, 11) << "average " << averageValue;
  }
}

TEST_F(PlotSeriesTest, AVeryTallOrFarPlotIsDrawnNotAnError) {
  struct Case {
    float averageValue;
    float cosine;
  };
  for (const Case& c : {Case{0, 1e30f}, Case{1e30f, 0}, Case{-3e38f, 0}, Case{1e6f, 0.001f}}) {
    SeriesValues series = Series(c.averageValue, 2, {{c.cosine, 0}});
    PlotValues plot;
    const test::RunResult result = Plot(*this, series, plot, "");
    ASSERT_EQ(result.outcome, test::Outcome::kWaitingForKey)
        << c.averageValue << " " << c.cosine << " error " << result.errorNumber;
    EXPECT_TRUE(Row(23).starts_with("   Function extrema:  Fmin=")) << test::Dump(Screen());
    EXPECT_GT(CountPixels(Screen().mode == 2 ? 1 : 4), 0);
  }
}

// The table: 21 rows on the first page, 22 on every later one, "-MORE-"
// after rows 21, 43, 65, 87 and 109, the last page without it.
TEST_F(PlotSeriesTest, AmplitudeTablePages) {
  struct Case {
    int mores;         // pages already turned
    int lastRowShown;  // the row just above the "-MORE-" prompt
  };
  for (const Case& c : {Case{0, 21}, Case{1, 43}, Case{2, 65}, Case{3, 87}, Case{4, 109}}) {
    SeriesValues series = Series(0, 2, {{1, 0}});
    PlotValues plot;
    std::string script = "{ENTER}y{ENTER}";
    for (int i = 0; i < c.mores; ++i) script += "{ENTER}";
    ASSERT_EQ(Plot(*this, series, plot, script).outcome, test::Outcome::kWaitingForKey);
    const int more = RowStartingWith("-MORE-");
    ASSERT_GT(more, 1) << test::Dump(Screen());
    EXPECT_EQ(Trimmed(more), "-MORE-");
    EXPECT_EQ(std::stoi(Row(more - 1).substr(0, 5)), c.lastRowShown) << test::Dump(Screen());
    const int header = more - (c.mores == 0 ? 22 : 23);
    EXPECT_EQ(Trimmed(header), " #            Radians     Degs            Amplitude") << test::Dump(Screen());
  }
}

TEST_F(PlotSeriesTest, AmplitudeTableRows) {
  SeriesValues series = Series(0, 2, {{1, 0}});
  PlotValues plot;
  ASSERT_EQ(Plot(*this, series, plot, "{ENTER}y{ENTER}").outcome, test::Outcome::kWaitingForKey);
  EXPECT_EQ(Trimmed(1), " #            Radians     Degs            Amplitude") << test::Dump(Screen());
  // Columns: row number from 1, t at 15-21, whole degrees from 27, f(t)
  // from 43; a single prints with the digits of its stored value.
  EXPECT_EQ(Trimmed(2), " 1              0.000      0               1");
  EXPECT_EQ(Trimmed(3), " 2              0.050      2               .998750269412994");
  EXPECT_EQ(Trimmed(5), " 4              0.150      8               .988771080970764");

  ASSERT_EQ(
      Plot(*this, series = Series(0, 2, {{1, 0}}), plot, "{ENTER}y{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}").outcome,
      test::Outcome::kReturned);
  const int last = RowStartingWith(" 126 ");
  ASSERT_GT(last, 0) << test::Dump(Screen());
  EXPECT_EQ(Row(last).substr(0, 42), " 126            6.250      358            ");
  EXPECT_EQ(Trimmed(last + 1), "");
  EXPECT_EQ(RowStartingWith("-MORE-"), last - 18);  // rows 110 to 126 and the header follow the last prompt
}

}  // namespace
}  // namespace qx
