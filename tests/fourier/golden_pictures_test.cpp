// The plot and the amplitude chart on each graphics screen, compared pixel
// for pixel with their golden pictures (tests/golden/).
#include <gtest/gtest.h>

#include <string>

#include "fourier/fourier_tool_fixture.h"
#include "fourier/fourier_tools.h"
#include "support/golden_picture.h"

namespace qx {
namespace {

using test::Dump;
using test::Outcome;

// The comparison itself: what each kind of difference reports.
TEST(GoldenDifference, NamesWhatDiffers) {
  Framebuffer fb{4, 2, {0, 1, 0, 1, 1, 0, 1, 0}};
  test::PngFile golden;
  golden.read = true;
  golden.widthPx = 4;
  golden.heightPx = 2;
  golden.palette.assign(test::kTwoColours.begin(), test::kTwoColours.end());
  golden.indices = fb.pixels;
  EXPECT_EQ(test::GoldenDifference(golden, fb, 2), "");

  struct Case {
    const char* what;
    void (*change)(test::PngFile&);
    std::string report;
  };
  for (const Case& c : {
           Case{"one pixel", [](test::PngFile& p) { p.indices[6] = 0; },
                "1 pixel differs, the first at 2,1: colour 0 in the golden picture, 1 on the screen"},
           Case{"two pixels", [](test::PngFile& p) { p.indices = {0, 1, 1, 1, 1, 0, 1, 1}; },
                "2 pixels differ, the first at 2,0: colour 1 in the golden picture, 0 on the screen"},
           Case{"an index past the palette", [](test::PngFile& p) { p.indices[0] = 5; },
                "1 pixel differs, the first at 0,0: colour 5 in the golden picture, 0 on the screen"},
           Case{"a palette colour",
                [](test::PngFile& p) {
                  p.palette[1] = {0xAA, 0xAA, 0xAA};
                },
                "colour 1 of the golden picture is #AAAAAA, of screen 2 #FFFFFF"},
           Case{"the palette's size",
                [](test::PngFile& p) { p.palette.assign(test::kSixteenColours.begin(), test::kSixteenColours.end()); },
                "the golden picture has 16 colours, screen 2 has 2"},
           Case{"the size", [](test::PngFile& p) { p.heightPx = 3; }, "the golden picture is 4x3, the screen 4x2"},
           Case{"an unreadable file", [](test::PngFile& p) { p.read = false; }, "the golden picture cannot be read"},
       }) {
    test::PngFile changed = golden;
    c.change(changed);
    EXPECT_EQ(test::GoldenDifference(changed, fb, 2), c.report) << c.what;
  }
}

// Each mode on a program of its own: a tool left waiting inside its
// graphics screen is not where the next tool starts.
class GoldenPicturesTest : public test::FourierToolTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { UseGraphicsMode(GetParam()); }
  ::testing::AssertionResult MatchesGolden(const std::string& picture) const {
    return test::MatchesGoldenPicture(Screen().framebuffer, GetParam(), picture + "-mode" + std::to_string(GetParam()));
  }
};

// sin t + sin 3t / 3, given as cosine and sine magnitudes.
TEST_P(GoldenPicturesTest, SeriesPlot) {
  ASSERT_EQ(Run(RunSeriesPlotter, "0{ENTER}3{ENTER}2{ENTER}0,1{ENTER}0,0{ENTER}0,0.333{ENTER}").outcome,
            Outcome::kWaitingForKey);
  ASSERT_EQ(Trimmed(24), "   Hit <RETURN> to continue.") << Dump(Screen());
  EXPECT_TRUE(MatchesGolden("series-plot"));
}

// The ten harmonics of a square wave of eight samples.
TEST_P(GoldenPicturesTest, AmplitudeChart) {
  ASSERT_EQ(
      Run(RunCoefficientsTool, "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}{ENTER}")
          .outcome,
      Outcome::kWaitingForKey);
  ASSERT_EQ(Screen().TextAt(1, 30, 18), "Fourier Amplitudes") << Dump(Screen());
  EXPECT_TRUE(MatchesGolden("amplitude-chart"));
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) { return "mode" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Modes, GoldenPicturesTest, ::testing::Values(2, 8, 9), ModeName);

}  // namespace
}  // namespace qx
