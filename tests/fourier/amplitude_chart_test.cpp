#include "fourier/amplitude_chart.h"

#include <gtest/gtest.h>

#include "fourier/fourier_tool_fixture.h"
#include "fourier/plot_frame.h"

namespace qx {
namespace {

using AmplitudeChartTest = test::FourierToolTest;
using test::Dump;
using test::Outcome;

// Magnitudes with harmonic 3 the largest and harmonic 5 half of it.
std::array<float, 11> Magnitudes() {
  std::array<float, 11> magnitude{};
  magnitude[1] = 1;
  magnitude[3] = 2;
  magnitude[5] = 1;
  return magnitude;
}

test::RunResult Chart(AmplitudeChartTest& t, const std::array<float, 11>& magnitude, float largest, float average) {
  return t.Run("", [&] {
    LoadSetupRecord(t.console, t.program.setup);
    ShowAmplitudeChart(t.program, magnitude, largest, average, {});
  });
}

// The pixel of a chart point: the viewport runs from x 70 to 639 and from y
// 0 to bottom, the window from -0.02 to 12 across and -0.02 to 1.1 up.
int PixelX(double x) { return 70 + static_cast<int>((x + 0.02) / 12.02 * 569 + 0.5); }
int PixelY(double y, int bottom) { return static_cast<int>((1.1 - y) / 1.12 * bottom + 0.5); }

TEST_F(AmplitudeChartTest, LabelsAndPrompt) {
  ASSERT_EQ(Chart(*this, Magnitudes(), 2, 0.5f).outcome, Outcome::kWaitingForKey);
  EXPECT_EQ(Screen().mode, 9);
  EXPECT_EQ(Row(22), "         0     1     2     3     4     5     6     7     8     9     10         ")
      << Dump(Screen());
  EXPECT_EQ(Screen().TextAt(23, 28, 24), " Harmonic Number (freq.)");
  EXPECT_EQ(Screen().TextAt(1, 30, 18), "Fourier Amplitudes");
  EXPECT_EQ(Screen().TextAt(12, 2, 3), "Mag");
  EXPECT_EQ(Screen().TextAt(24, 13, 57), "Hit <RETURN> to see the f(t) given by these 10 harmonics.");
  EXPECT_EQ(Screen().cursorRow, 24);
  EXPECT_EQ(Screen().cursorCol, 70);
}

// Bars scaled by the largest magnitude, in colour 1; the axis in the
// default colour; the viewport ends at row 166 or 290.
TEST_F(AmplitudeChartTest, BarsByMode) {
  for (int mode : {2, 8, 9}) {
    UseGraphicsMode(mode);
    ASSERT_EQ(Chart(*this, Magnitudes(), 2, -0.5f).outcome, Outcome::kWaitingForKey) << mode;
    const Framebuffer& fb = Screen().framebuffer;
    const int bottom = mode == 9 ? 290 : 166;
    const int axisColour = mode == 2 ? 1 : 15;
    EXPECT_EQ(fb.At(PixelX(10.6), PixelY(0, bottom)), axisColour) << mode;
    auto bar = [&](int k, double y) { return fb.At(PixelX(k + 0.15), PixelY(y, bottom)); };
    EXPECT_EQ(bar(3, 0.95), 1) << mode;  // the largest reaches height 1
    EXPECT_EQ(bar(3, 1.05), 0) << mode;
    EXPECT_EQ(bar(5, 0.45), 1) << mode;  // half of the largest
    EXPECT_EQ(bar(5, 0.55), 0) << mode;
    EXPECT_EQ(bar(2, 0.1), 0) << mode;                                 // magnitude 0: height 0
    EXPECT_EQ(fb.At(PixelX(0.15), PixelY(-0.01, bottom)), 1) << mode;  // the average drawn downwards
    // The average's bar runs down to the viewport's last row and no further.
    EXPECT_EQ(fb.At(PixelX(0.15), bottom), 1) << mode;
    for (int y = bottom + 1; y < (mode == 9 ? 21 * 14 : 21 * 8); ++y) {
      ASSERT_EQ(fb.At(PixelX(0.15), y), 0) << "below the viewport, mode " << mode << " row " << y;
    }
  }
}

// With every magnitude 0 there is no scale: the bars have height 0, and
// the chart still shows its axis and labels.
TEST_F(AmplitudeChartTest, AllMagnitudesZero) {
  UseGraphicsMode(8);
  ASSERT_EQ(Chart(*this, std::array<float, 11>{}, 0, 5).outcome, Outcome::kWaitingForKey);
  const Framebuffer& fb = Screen().framebuffer;
  for (int y = 0; y < PixelY(0, 166) - 1; ++y) {
    for (int x = 70; x <= 639; ++x) {
      if (fb.At(x, y) == 1) FAIL() << "a bar pixel at " << x << "," << y;
    }
  }
  EXPECT_EQ(Screen().TextAt(1, 30, 18), "Fourier Amplitudes");
  EXPECT_EQ(Screen().TextAt(24, 13, 57), "Hit <RETURN> to see the f(t) given by these 10 harmonics.");
}

}  // namespace
}  // namespace qx
