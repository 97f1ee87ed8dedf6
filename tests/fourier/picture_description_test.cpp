// The pictures told in words, on series whose answers are known: a
// cosine, a square wave's odd harmonics, a constant; and the chart of a
// square wave's samples.
#include "fourier/picture_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qx {
namespace {

// Builds a series from (cosine, sine) pairs, the first pair being harmonic 1. The vector counts
// from 0 and the coefficient arrays are filled from 1, so terms[n - 1] goes to index n: {{0, 0},
// {0, 0.5f}} gives sineCoef[2] = 0.5.
SeriesValues Series(float averageValue, std::vector<std::pair<float, float>> terms) {
  SeriesValues series;
  series.averageValue = averageValue;
  series.harmonicCount = static_cast<float>(terms.size());
  series.cosineCoef.Dim(static_cast<int>(terms.size()));
  series.sineCoef.Dim(static_cast<int>(terms.size()));
  for (std::size_t n = 1; n <= terms.size(); ++n) {
    series.cosineCoef[static_cast<int>(n)] = terms[n - 1].first;
    series.sineCoef[static_cast<int>(n)] = terms[n - 1].second;
  }
  // The series carries its own pi and degree factor, so one built by hand must set them too; both
  // come from the same constant and so agree.
  series.pi = kSinglePi;
  series.degreesPerRadian = 180 / kSinglePi;
  return series;
}

// Ends every sentence with a line feed, the last one too, so a missing, extra or merged sentence
// changes the text compared.
std::string Joined(const std::vector<std::string>& sentences) {
  std::string text;
  for (const std::string& sentence : sentences) text += sentence + "\n";
  return text;
}

// The crossings are whole degrees in rising order; the description is the complete text as Joined
// gives it.
struct PlotCase {
  const char* name;
  SeriesValues series;
  std::vector<int> crossings;
  std::string description;
};

// The answers can be worked out by hand: -3 + 0.5 cos t is highest at 0 degrees with -2.5 and
// lowest at 180 with -3.5, so it never reaches zero. Harmonics with both coefficients 0 share one
// closing sentence, whose wording depends on whether some, all or the only one are 0.
TEST(PictureDescription, PlotsOfKnownSeries) {
  // Rounded to single before use, which is why the expected text has .424413174390793 where the
  // double would begin .42441318.
  const float third = static_cast<float>(4 / M_PI / 3), fifth = static_cast<float>(4 / M_PI / 5);
  const std::vector<PlotCase> cases = {
      {"cos t",
       Series(0, {{1, 0}}),
       {90, 270},
       "The plot: f(t) over one period, t from 0 to 360 degrees, 126 points.\n"
       "Fmax= +1.00 at 0 degrees, Fmin= -1.00 at 180 degrees.\n"
       "It crosses zero 2 times, at 90 and 270 degrees.\n"
       "It sums the average value 0 and 1 harmonic.\n"
       "Harmonic 1: cos 1, sin 0.\n"},
      // sin t + sin 3t / 3 + sin 5t / 5, times 4 / pi: it starts at 0 and
      // rises, and the end of the period before lies below zero, so it
      // crosses at 0 degrees as well as at 180.
      {"square wave",
       Series(0, {{0, static_cast<float>(4 / M_PI)}, {0, 0}, {0, third}, {0, 0}, {0, fifth}}),
       {0, 180},
       "The plot: f(t) over one period, t from 0 to 360 degrees, 126 points.\n"
       "Fmax= +1.19 at 149 degrees, Fmin= -1.19 at 329 degrees.\n"
       "It crosses zero 2 times, at 0 and 180 degrees.\n"
       "It sums the average value 0 and 5 harmonics.\n"
       "Harmonic 1: cos 0, sin 1.27323949337006.\n"
       "Harmonic 3: cos 0, sin .424413174390793.\n"
       "Harmonic 5: cos 0, sin .25464791059494.\n"
       "Harmonics 2 and 4 are 0.\n"},
      {"constant",
       Series(2, {{0, 0}, {0, 0}}),
       {},
       "The plot: f(t) over one period, t from 0 to 360 degrees, 126 points.\n"
       "f(t) is +2.00 at every point: Fmax= +2.00 and Fmin= +2.00.\n"
       "It does not cross zero: it stays above it.\n"
       "It sums the average value 2 and 2 harmonics.\n"
       "Every one is 0.\n"},
      {"below zero",
       Series(-3, {{0.5f, 0}}),
       {},
       "The plot: f(t) over one period, t from 0 to 360 degrees, 126 points.\n"
       "Fmax= -2.50 at 0 degrees, Fmin= -3.50 at 180 degrees.\n"
       "It does not cross zero: it stays below it.\n"
       "It sums the average value -3 and 1 harmonic.\n"
       "Harmonic 1: cos .5, sin 0.\n"},
      {"zero",
       Series(0, {{0, 0}}),
       {},
       "The plot: f(t) over one period, t from 0 to 360 degrees, 126 points.\n"
       "f(t) is +0.00 at every point: Fmax= +0.00 and Fmin= +0.00.\n"
       "It is 0 at every point.\n"
       "It sums the average value 0 and 1 harmonic.\n"
       "It is 0.\n"},
  };
  for (const PlotCase& c : cases) {
    // Computed once per case, so the crossings and the sentences are checked against the same
    // points.
    const PlotValues plot = ComputePlotValues(c.series);
    EXPECT_EQ(ZeroCrossingsDeg(c.series, plot), c.crossings) << c.name;
    EXPECT_EQ(Joined(DescribePlot(c.series, plot)), c.description) << c.name;
  }
}

// The zeros lie at 9 + 18k degrees for k from 0 to 19. The sentence names the first twelve, up to
// 9 + 18 * 11 = 207, and only counts the other 8.
TEST(PictureDescription, ManyCrossingsAreCountedAndTheFirstNamed) {
  // cos 10t crosses zero 20 times in a period.
  std::vector<std::pair<float, float>> terms(10, {0, 0});
  // Index 9 is harmonic 10, since Series numbers the pairs from 1.
  terms[9] = {1, 0};
  const SeriesValues series = Series(0, terms);
  const PlotValues plot = ComputePlotValues(series);
  EXPECT_EQ(ZeroCrossingsDeg(series, plot).size(), 20u);
  // The crossings are the third sentence, after the heading and the extremes.
  EXPECT_EQ(DescribePlot(series, plot)[2],
            "It crosses zero 20 times, at 9, 27, 45, 63, 81, 99, 117, 135, 153, 171, 189 and 207 and 8 more degrees.");
}

// The average value comes in as the third argument: magnitude[0] stays 0 here, yet harmonic 0 is
// told as .5.
TEST(PictureDescription, ChartTellsEveryMagnitudeInOrderAndTheLargest) {
  std::array<float, 11> magnitude{};
  magnitude[1] = 1.30656290f;
  magnitude[3] = 0.541196108f;
  magnitude[5] = 0.541196108f;
  magnitude[7] = 0.25f;
  EXPECT_EQ(Joined(DescribeChart(magnitude, magnitude[1], 0.5f)),
            "Bars of the Fourier amplitudes, harmonic 0 (the average value) to 10.\n"
            "Harmonic 0: .5.\n"
            "Harmonic 1: 1.30656290054321.\n"
            "Harmonic 2: 0.\n"
            "Harmonic 3: .54119610786438.\n"
            "Harmonic 4: 0.\n"
            "Harmonic 5: .54119610786438.\n"
            "Harmonic 6: 0.\n"
            "Harmonic 7: .25.\n"
            "Harmonic 8: 0.\n"
            "Harmonic 9: 0.\n"
            "Harmonic 10: 0.\n"
            "The largest is harmonic 1: 1.30656290054321.\n");
  // Copying the value makes the tie exact, so the last sentence turns plural and names both
  // harmonics.
  magnitude[7] = magnitude[1];
  EXPECT_EQ(DescribeChart(magnitude, magnitude[1], 0).back(), "The largest are harmonics 1 and 7: 1.30656290054321.");
  // An average of 3 does not change this ending when the magnitudes and the largest are 0.
  EXPECT_EQ(DescribeChart({}, 0, 3).back(), "Every harmonic is 0: no bar is drawn.");
}

TEST(PictureDescription, LinesStayInsideTheScreen) {
  const std::vector<std::string> lines = DescriptionLines(
      {"It crosses zero 20 times, at 9, 27, 45, 63, 81, 99, 117, 135, 153, 171, 189 and 207 and 8 more degrees.",
       "Short.", std::string(100, 'x')});
  for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(kDescriptionWidth)) << line;
  // Two lines from the long sentence, one from the short, two from the 100 letters, which have no
  // space to break at and must be cut. Stops the test here if the count is off, as the lines below
  // are read by index.
  ASSERT_EQ(lines.size(), 5u);
  // This line has 75 characters and " and" would make 79, so the break falls before that word and
  // its space is dropped.
  EXPECT_EQ(lines[0], "It crosses zero 20 times, at 9, 27, 45, 63, 81, 99, 117, 135, 153, 171, 189");
  EXPECT_EQ(lines[1], "and 207 and 8 more degrees.");
  EXPECT_EQ(lines[2], "Short.");
}

}  // namespace
}  // namespace qx
