/*
 * Drives the graphics screens through their public calls and judges the result by reading back the
 * framebuffer. Most tests share one pattern: Reset picks a mode and blanks the screen, SetViewport
 * and then SetWindow choose the coordinates, a drawing call changes pixels, and the set of
 * non-zero pixels is compared with one worked out by hand or by a simpler drawing. The Graphics
 * object carries the viewport, window and last point from call to call while the pixels live in
 * the framebuffer passed in, so the order of calls matters. The later tests compare the embedded
 * console font with the font files, check character cells and palettes, and decode an encoded PNG
 * to check its size and colours.
 */
#include "services/graphics.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "services/console_font.h"
#include "services/errors.h"
#include "support/dialogue_test.h"
#include "support/palettes.h"
#include "support/png_bytes.h"

namespace qx {
namespace {

using test::ErrorNumberOf;
using Pixel = std::pair<int, int>;  // (x, y)

// Colour 0 counts as not drawn, so a pixel painted in the background colour is missing from the
// result. The set is ordered by x and then y, which the neighbour check on segments relies on.
std::set<Pixel> SetPixels(const Framebuffer& fb) {
  std::set<Pixel> set;
  for (int y = 0; y < fb.heightPx; ++y) {
    for (int x = 0; x < fb.widthPx; ++x) {
      if (fb.At(x, y) != 0) set.insert({x, y});
    }
  }
  return set;
}

std::string Describe(const std::set<Pixel>& pixels) {
  std::string text;
  for (const auto& [x, y] : pixels) text += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  return text;
}

// Starts each test in mode 9, a blank 640 by 350 screen with no window, so a test that needs
// another mode or a clean screen has to call Reset itself.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { graphics.Reset(fb, 9); }

  // Pixels set by one segment drawn in a fresh whole-screen viewport.
  std::set<Pixel> Segment(WorldPoint from, WorldPoint to, std::optional<std::uint16_t> style = std::nullopt) {
    // Reset also drops the viewport, the window and whatever the test has drawn so far, so
    // pictures made before a call to Segment are lost. The returned set is a copy and outlives the
    // next call.
    graphics.Reset(fb, 9);
    graphics.Line(fb, from, to, std::nullopt, LineShape::kSegment, style);
    return SetPixels(fb);
  }

  Graphics graphics;
  Framebuffer fb;
};

TEST_F(GraphicsTest, ResetSetsTheModeScreenAndStartState) {
  struct Case {
    int mode, widthPx, heightPx, highest;
  };
  for (const Case& c : {Case{2, 640, 200, 1}, Case{8, 640, 200, 15}, Case{9, 640, 350, 15}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // The viewport, window and line dirty the state on purpose: without them, a Reset that forgot
    // to restore one of these would go unnoticed.
    graphics.SetViewport(10, 10, 100, 100);
    graphics.SetWindow(0, 0, 1, 1);
    graphics.Line(fb, WorldPoint{0, 0}, {1, 1}, std::nullopt);
    graphics.Reset(fb, c.mode);
    EXPECT_EQ(fb.widthPx, c.widthPx);
    EXPECT_EQ(fb.heightPx, c.heightPx);
    ASSERT_EQ(fb.pixels.size(), static_cast<std::size_t>(c.widthPx * c.heightPx));
    EXPECT_TRUE(SetPixels(fb).empty());
    EXPECT_EQ(graphics.DefaultColour(), c.highest);
    const Graphics::PixelRect v = graphics.Viewport();
    // Viewport corners are inclusive, so the full screen in mode 2 is (0,0)-(639,199), not
    // (640,200).
    EXPECT_EQ(std::vector<int>({v.x1, v.y1, v.x2, v.y2}), std::vector<int>({0, 0, c.widthPx - 1, c.heightPx - 1}));
    // The start point is the centre of the screen, (320,100) with 200 rows and (320,175) with 350.
    // A line given without a start begins there.
    EXPECT_EQ(graphics.LastPoint().x, c.widthPx / 2.0);
    EXPECT_EQ(graphics.LastPoint().y, c.heightPx / 2.0);
    // No window: coordinates are pixels.
    graphics.Point(fb, {5, 7}, 1);
    EXPECT_EQ(SetPixels(fb), std::set<Pixel>({{5, 7}}));
  }
  EXPECT_EQ(ErrorNumberOf([&] { graphics.Reset(fb, 0); }), err::kIllegalFunctionCall);
  EXPECT_EQ(ErrorNumberOf([&] { graphics.Reset(fb, 3); }), err::kIllegalFunctionCall);
}

// An error of 0 marks a viewport that must be accepted. The limits follow the mode: a bottom row
// of 199 is the last one in mode 8 and 200 is refused, while mode 9 goes on to 349. Corners that
// share an x or a y, or come in reversed order, are refused too.
TEST_F(GraphicsTest, ViewportAndWindowRejectBadArguments) {
  struct Case {
    int mode, x1, y1, x2, y2, error;
  };
  const Case cases[] = {
      {9, 0, 0, 639, 349, 0},  {8, 0, 0, 639, 199, 0},  {9, 70, 0, 639, 290, 0},  {8, 0, 0, 639, 200, 5},
      {9, 0, 0, 640, 349, 5},  {9, 0, 0, 639, 350, 5},  {9, -1, 0, 100, 100, 5},  {9, 0, -1, 100, 100, 5},
      {9, 10, 10, 10, 100, 5}, {9, 10, 10, 100, 10, 5}, {9, 100, 10, 10, 100, 5}, {9, 10, 100, 100, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " (" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2
                                    << ")");
    graphics.Reset(fb, c.mode);
    EXPECT_EQ(ErrorNumberOf([&] { graphics.SetViewport(c.x1, c.y1, c.x2, c.y2); }), c.error);
  }
  // A Graphics that has had no Reset has no screen to place a viewport on, so even a small,
  // well-ordered rectangle is refused.
  Graphics unset;
  EXPECT_EQ(ErrorNumberOf([&] { unset.SetViewport(0, 0, 10, 10); }), err::kIllegalFunctionCall);
  // A window of zero width or height leaves no scale to map by. Reversed corners are a different
  // matter: the mapping test below uses them.
  EXPECT_EQ(ErrorNumberOf([&] { graphics.SetWindow(1, 0, 1, 5); }), err::kIllegalFunctionCall);
  EXPECT_EQ(ErrorNumberOf([&] { graphics.SetWindow(0, 2, 1, 2); }), err::kIllegalFunctionCall);
}

TEST_F(GraphicsTest, ViewportMakesCoordinatesRelativeAndDropsTheWindow) {
  // The window is set first so that SetViewport has something to drop. If it survived, (0,0) would
  // land at the bottom left, (100,150), instead of the top left, (100,50).
  graphics.SetWindow(0, 0, 1, 1);
  graphics.SetViewport(100, 50, 200, 150);
  graphics.Point(fb, {0, 0}, 1);
  graphics.Point(fb, {10, 20}, 1);
  EXPECT_EQ(SetPixels(fb), std::set<Pixel>({{100, 50}, {110, 70}}));
}

TEST_F(GraphicsTest, WindowCornersMapToViewportCornersWithYUp) {
  struct Case {
    int vx1, vy1, vx2, vy2;
    double wx1, wy1, wx2, wy2;
  };
  // Pi is rounded to a single and widened again, so the window edges built from it carry single
  // precision rather than the nearest double.
  const double pi = static_cast<float>(3.141592654);
  const Case cases[] = {
      {70, 0, 639, 290, -0.02, -0.02, 12, 1.1},                   // amplitude chart, mode 9
      {0, 0, 630, 290, 0, 4.95 - 0.05, 2 * pi + 0.05, 6 + 0.05},  // plot frame
      {0, 0, 630, 166, 0, -1e6, 2 * pi + 0.05, 1e6},
      {10, 20, 30, 40, 5, 5, -5, -5},  // reversed: x1 still maps to the left, y1 to the bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "viewport " << c.vx1 << "," << c.vy1 << "," << c.vx2 << "," << c.vy2);
    graphics.Reset(fb, 9);
    graphics.SetViewport(c.vx1, c.vy1, c.vx2, c.vy2);
    // SetWindow has to follow SetViewport, because setting a viewport drops the window.
    graphics.SetWindow(c.wx1, c.wy1, c.wx2, c.wy2);
    graphics.Point(fb, {c.wx1, c.wy1}, 1);
    graphics.Point(fb, {c.wx2, c.wy1}, 2);
    graphics.Point(fb, {c.wx1, c.wy2}, 3);
    graphics.Point(fb, {c.wx2, c.wy2}, 4);
    EXPECT_EQ(fb.At(c.vx1, c.vy2), 1);  // bottom left
    EXPECT_EQ(fb.At(c.vx2, c.vy2), 2);  // bottom right
    EXPECT_EQ(fb.At(c.vx1, c.vy1), 3);  // top left
    EXPECT_EQ(fb.At(c.vx2, c.vy1), 4);  // top right
    // Exactly four pixels means that no corner was rounded out of the viewport and clipped, and
    // that no two fell together.
    EXPECT_EQ(SetPixels(fb).size(), 4u);
  }
  // The middle of the window is the middle of the viewport; y grows upwards.
  graphics.Reset(fb, 9);
  graphics.SetViewport(100, 100, 300, 200);
  // The 200 pixel steps across give 20 per x unit and the 100 down give 10 per y unit. So x = 5 is
  // 100 + 100 = 200, and y = 7.5 is 200 - 75 = 125.
  graphics.SetWindow(0, 0, 10, 10);
  graphics.Point(fb, {5, 5}, 1);
  graphics.Point(fb, {5, 7.5}, 2);
  EXPECT_EQ(fb.At(200, 150), 1);
  EXPECT_EQ(fb.At(200, 125), 2);

  // Mapped positions round to the nearest pixel, halves to the even one.
  struct Rounding {
    bool window;
    double x, y;
    int px, py;
  };
  // With the window, y is flipped before it is rounded: 7.4 becomes 10 - 7.4 = 2.6 and goes to 3,
  // while 6.5 becomes 3.5 and goes to the even 4. An x of 2.5 goes down to 2 and one of 3.5 up to
  // 4.
  const Rounding roundings[] = {{true, 2.6, 7.4, 3, 3},
                                {true, 2.5, 6.5, 2, 4},
                                {true, 3.5, 0.2, 4, 10},
                                {false, 2.4, 7.6, 2, 8},
                                {false, 2.5, 3.5, 2, 4}};
  for (const Rounding& r : roundings) {
    SCOPED_TRACE(testing::Message() << (r.window ? "window " : "pixels ") << r.x << "," << r.y);
    graphics.Reset(fb, 9);
    // Corners 0 and 10 hold eleven pixels but ten steps between them, which is what makes ten
    // window units map to one pixel each.
    graphics.SetViewport(0, 0, 10, 10);
    if (r.window) graphics.SetWindow(0, 0, 10, 10);  // one pixel per unit, y upwards
    graphics.Point(fb, {r.x, r.y}, 1);
    EXPECT_EQ(SetPixels(fb), std::set<Pixel>({{r.px, r.py}}));
  }
}

TEST_F(GraphicsTest, SegmentHasBothEndsAndOnePixelPerStepFromEitherEnd) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{10, 10, 10, 10}, {10, 10, 40, 10}, {10, 10, 10, 40}, {10, 10, 40, 40}, {10, 10, 40, 17},
                        {10, 40, 40, 17}, {10, 10, 17, 40}, {40, 10, 17, 40}, {0, 0, 639, 349}, {3, 5, 9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    const std::set<Pixel> forward = Segment({double(c.x1), double(c.y1)}, {double(c.x2), double(c.y2)});
    const std::set<Pixel> backward = Segment({double(c.x2), double(c.y2)}, {double(c.x1), double(c.y1)});
    // Both directions must light the same pixels, so ties between two candidate pixels may not
    // depend on which end was given first.
    EXPECT_EQ(forward, backward);
    EXPECT_TRUE(forward.count({c.x1, c.y1}) && forward.count({c.x2, c.y2})) << Describe(forward);
    const bool xMajor = std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1);
    // The longer extent plus one, since both ends are drawn: (10,10)-(40,17) spans 30 by 7 and has
    // 31 pixels. At 45 degrees the extents tie and x counts as the major axis.
    const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
    ASSERT_EQ(forward.size(), static_cast<std::size_t>(steps)) << Describe(forward);
    // One pixel on every step of the major axis, each next to the one before.
    std::set<int> majors;
    for (const auto& [x, y] : forward) majors.insert(xMajor ? x : y);
    EXPECT_EQ(majors.size(), forward.size());
    std::vector<Pixel> sorted(forward.begin(), forward.end());
    // The set is sorted by x, which puts pixels of a steep line out of order when x falls as y
    // rises, as in (40,10)-(17,40). Sorting by y restores the drawing order before neighbours are
    // compared.
    if (!xMajor) std::sort(sorted.begin(), sorted.end(), [](Pixel a, Pixel b) { return a.second < b.second; });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      EXPECT_LE(std::abs(sorted[i].first - sorted[i - 1].first), 1) << Describe(forward);
      EXPECT_LE(std::abs(sorted[i].second - sorted[i - 1].second), 1) << Describe(forward);
    }
  }
}

TEST_F(GraphicsTest, StyleIsLaidFromTheLeftEndMostSignificantBitFirst) {
  // The step index counted from the left end (the top end when vertical).
  struct Case {
    std::uint16_t style;
    std::vector<int> onSteps;  // within each 16 steps
  };
  // Bit 15 belongs to step 0. So 0x1010, in binary 0001 0000 0001 0000, lights steps 3 and 11, and
  // 0x8001 lights the first and last step of each 16.
  const Case cases[] = {{0xAAAA, {0, 2, 4, 6, 8, 10, 12, 14}},
                        {0x6666, {1, 2, 5, 6, 9, 10, 13, 14}},
                        {0x1010, {3, 11}},
                        {0x8001, {0, 15}}};
  struct Shape {
    const char* name;
    WorldPoint from, to;
    int startX, startY, stepX, stepY;  // the left end and the step along the line
  };
  const Shape shapes[] = {{"left to right", {10, 5}, {49, 5}, 10, 5, 1, 0},
                          {"right to left", {49, 5}, {10, 5}, 10, 5, 1, 0},
                          {"vertical upwards", {7, 60}, {7, 21}, 7, 21, 0, 1},
                          {"vertical downwards", {7, 21}, {7, 60}, 7, 21, 0, 1},
                          {"diagonal, drawn from its right end", {139, 101}, {100, 140}, 100, 140, 1, -1}};
  for (const Case& c : cases) {
    for (const Shape& s : shapes) {
      SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << s.name);
      const std::set<Pixel> drawn = Segment(s.from, s.to, c.style);
      std::set<Pixel> expected;
      // Each shape is 40 pixels long, so the 16-bit pattern wraps twice, at steps 16 and 32, and
      // stops partway through its third round.
      for (int i = 0; i < 40; ++i) {
        if (std::find(c.onSteps.begin(), c.onSteps.end(), i % 16) != c.onSteps.end()) {
          expected.insert({s.startX + i * s.stepX, s.startY + i * s.stepY});
        }
      }
      EXPECT_EQ(drawn, expected) << Describe(drawn);
    }
    // Steep lines count their steps in y from the left end, whether that is
    // the top or the bottom end.
    for (const auto& [from, to, leftY] : {std::tuple{WorldPoint{100, 100}, WorldPoint{110, 139}, 100},
                                          std::tuple{WorldPoint{110, 139}, WorldPoint{100, 100}, 100},
                                          std::tuple{WorldPoint{110, 100}, WorldPoint{100, 139}, 139}}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.style << " steep to y " << std::dec << to.y);
      std::set<Pixel> expected;
      // The unstyled line supplies the pixels and the style picks among them, so the test also
      // demands that a style leaves the path of the line unchanged.
      for (const auto& [x, y] : Segment(from, to)) {
        if (std::find(c.onSteps.begin(), c.onSteps.end(), std::abs(y - leftY) % 16) != c.onSteps.end()) {
          expected.insert({x, y});
        }
      }
      const std::set<Pixel> drawn = Segment(from, to, c.style);
      EXPECT_EQ(drawn, expected) << Describe(drawn);
    }
  }
  // A 0 bit leaves the pixel as it was; each line starts the pattern again.
  graphics.Line(fb, WorldPoint{0, 0}, {15, 0}, 4);
  graphics.Line(fb, WorldPoint{0, 0}, {15, 0}, 2, LineShape::kSegment, 0xAAAA);
  // The second line ends on a 0 bit at step 15, yet the last point still moves to (15,0). Starting
  // afresh there, 0x8000 lights steps 0 and 16, which are x = 15 and x = 31.
  graphics.Line(fb, std::nullopt, {31, 0}, 2, LineShape::kSegment, 0x8000);
  for (int x = 0; x < 15; ++x) EXPECT_EQ(fb.At(x, 0), x % 2 == 0 ? 2 : 4) << x;
  // The third line starts at the second one's end, its pattern afresh.
  EXPECT_EQ(fb.At(15, 0), 2);
  for (int x = 16; x < 31; ++x) EXPECT_EQ(fb.At(x, 0), 0) << x;
  EXPECT_EQ(fb.At(31, 0), 2);
}

// Clipping must not restart the pattern at the viewport edge. For the line from x = -500 to 600,
// column 100 is step 600, and 600 mod 16 is 8, a set bit of 0xF0F0, so the first visible pixel is
// lit.
TEST_F(GraphicsTest, ClippedLinesKeepTheirPixelsAndStylePhase) {
  struct Case {
    double x1, y1, x2, y2;
    std::uint16_t style;
  };
  // Absolute screen pixels; the viewport below is (100,40)-(250,120).
  const Case cases[] = {{37, 20, 400, 93, 0x6666},  {61, 80, 170, 85, 0x1010},   {120, 0, 190, 300, 0xAAAA},
                        {300, 10, 80, 200, 0x6666}, {-500, 90, 600, 70, 0xF0F0}, {175, -900, 176, 900, 0x1010},
                        {0, 0, 639, 349, 0x6666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    Framebuffer whole;
    Graphics wholeScreen;
    wholeScreen.Reset(whole, 9);
    wholeScreen.Line(whole, WorldPoint{c.x1, c.y1}, {c.x2, c.y2}, 1, LineShape::kSegment, c.style);

    graphics.Reset(fb, 9);
    graphics.SetViewport(100, 40, 250, 120);
    // Viewport coordinates are relative to its top left corner, so (100,40) is taken off to put
    // the line at the same place on the screen as the reference.
    graphics.Line(fb, WorldPoint{c.x1 - 100, c.y1 - 40}, {c.x2 - 100, c.y2 - 40}, 1, LineShape::kSegment, c.style);

    std::set<Pixel> expected;
    for (const auto& [x, y] : SetPixels(whole)) {
      if (x >= 100 && x <= 250 && y >= 40 && y <= 120) expected.insert({x, y});
    }
    // Two empty sets would compare equal and prove nothing, so each line has to cross the
    // viewport.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(SetPixels(fb), expected);
  }
}

// World point (5,0) is pixel (200,100), the centre. From there to the top edge at row 50 is 51
// pixels with both ends counted, and to the right edge at column 300 it is 101. The line to (5 -
// 5e27, 2e28) moves 1e29 pixels left and 1e30 up, one column per ten rows, hence 5 columns over
// the visible 50 rows.
TEST_F(GraphicsTest, HugeCoordinatesAreClippedWithoutOverflow) {
  // A plot frame whose curve shoots off to 1e30: only the visible part shows.
  graphics.SetViewport(100, 50, 300, 150);
  graphics.SetWindow(0, -1, 10, 1);  // 20 pixels per x unit, 50 per y unit
  const auto insideViewport = [](const std::set<Pixel>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(),
                       [](Pixel p) { return p.first >= 100 && p.first <= 300 && p.second >= 50 && p.second <= 150; });
  };
  struct Case {
    double x1, y1, x2, y2;
    int visible;  // pixels expected inside; -1: only the bounds are checked
  };
  const Case cases[] = {
      {5, 0, 5, 1e30, 51},         // straight up from the centre (200,100) to the top edge
      {5, 0, 5, -1e30, 51},        // straight down to the bottom edge
      {5, 0, 1e30, 0, 101},        // to the right edge
      {-1e30, 0, 5, 0, 101},       // from far left to the centre
      {5, 0, 5.05, 1e30, 51},      // almost vertical, one step right at 1e30
      {5, 0, 5 - 5e27, 2e28, 51},  // up and 5 pixels left across the viewport; the far end is the left end
      {5, 0, 1e300, 1e300, -1},     {-1e30, -1e30, 1e30, 1e30, -1},
      {1e30, 1e30, 2e30, -1e30, 0},  // far outside: nothing
      {-3e38, 0.5, 3e38, 0.5, 201},  // across the whole viewport
      {1e15, 0, 1e15, 1, 0},        {-1e15, -1e15, 1e15, 1e15, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    // ClearViewport blanks the area but keeps the viewport and window, which Reset would drop. The
    // screen outside stays as it is, so a stray pixel there also fails the later rows.
    graphics.ClearViewport(fb, 0);
    graphics.Line(fb, WorldPoint{c.x1, c.y1}, {c.x2, c.y2}, std::nullopt);
    const std::set<Pixel> drawn = SetPixels(fb);
    EXPECT_TRUE(insideViewport(drawn)) << Describe(drawn);
    if (c.visible >= 0) {
      EXPECT_EQ(drawn.size(), static_cast<std::size_t>(c.visible)) << Describe(drawn);
    }
    graphics.ClearViewport(fb, 0);
    graphics.Line(fb, WorldPoint{c.x1, c.y1}, {c.x2, c.y2}, std::nullopt, LineShape::kBox);
    graphics.Line(fb, WorldPoint{c.x1, c.y1}, {c.x2, c.y2}, std::nullopt, LineShape::kFilledBox);
    graphics.Point(fb, {c.x2, c.y2}, 1);
    EXPECT_TRUE(insideViewport(SetPixels(fb)));
  }
  // The last point keeps the world coordinates as given, even when they lie far outside the
  // viewport: this is y2 of the final row, unclipped.
  EXPECT_EQ(graphics.LastPoint().y, 1e15);
}

TEST_F(GraphicsTest, BoxesAreOutlinedOrFilledAndClipped) {
  // The corners are given from bottom right to top left, and the outline must come out the same as
  // in the usual order.
  graphics.Line(fb, WorldPoint{20, 15}, {10, 10}, 4, LineShape::kBox);
  std::set<Pixel> outline;
  for (int x = 10; x <= 20; ++x) outline.insert({{x, 10}, {x, 15}});
  for (int y = 10; y <= 15; ++y) outline.insert({{10, y}, {20, y}});
  EXPECT_EQ(SetPixels(fb), outline);
  EXPECT_EQ(fb.At(10, 10), 4);

  graphics.Reset(fb, 9);
  graphics.Line(fb, WorldPoint{10, 15}, {20, 10}, 4, LineShape::kFilledBox);
  // Both corners are inside the box, so it covers 11 columns by 6 rows, 66 pixels.
  EXPECT_EQ(SetPixels(fb).size(), 66u);
  EXPECT_EQ(fb.At(15, 12), 4);
  EXPECT_EQ(fb.At(21, 12), 0);

  // A styled outline: every side starts the pattern at its left or top end.
  graphics.Reset(fb, 9);
  // The combined style 0x9000 has steps 0 and 3 set. Each side is 4 pixels long, so just its two
  // ends light up and the outline shrinks to its corners.
  graphics.Line(fb, WorldPoint{10, 10}, {13, 13}, std::nullopt, LineShape::kBox, 0x8000 | 0x1000);
  EXPECT_EQ(SetPixels(fb), std::set<Pixel>({{10, 10}, {13, 10}, {10, 13}, {13, 13}}));

  // A filled box larger than the viewport fills exactly the viewport.
  graphics.Reset(fb, 9);
  graphics.SetViewport(70, 0, 639, 290);
  graphics.SetWindow(-0.02, -0.02, 12, 1.1);
  graphics.Line(fb, WorldPoint{-5, -5}, {1e30, 1e30}, 1, LineShape::kFilledBox);
  // Columns 70 to 639 are 570 and rows 0 to 290 are 291. The two checks after this look one pixel
  // beyond the left and the bottom edge.
  EXPECT_EQ(SetPixels(fb).size(), static_cast<std::size_t>(570 * 291));
  EXPECT_EQ(fb.At(69, 0), 0);
  EXPECT_EQ(fb.At(70, 291), 0);
}

// The expected values are a bitwise AND with the highest colour. In mode 2 that is 1, so 7 draws 1
// but 6 draws 0; in modes 8 and 9 it is 15, so 20 draws 4 and 16 draws 0.
TEST_F(GraphicsTest, ColoursAreCombinedWithTheHighestColour) {
  struct Case {
    int mode;
    std::optional<int> colour;
    int drawn;
  };
  const Case cases[] = {{2, std::nullopt, 1}, {2, 7, 1}, {2, 1, 1},  {2, 6, 0},   {8, std::nullopt, 15}, {8, 4, 4},
                        {8, 20, 4},           {9, 4, 4}, {9, 16, 0}, {9, 255, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " colour " << c.colour.value_or(-1));
    graphics.Reset(fb, c.mode);
    graphics.Line(fb, WorldPoint{0, 0}, {3, 0}, c.colour);
    graphics.Line(fb, WorldPoint{0, 2}, {3, 3}, c.colour, LineShape::kFilledBox);
    // A missing colour means different things to the two calls: Line takes the highest colour,
    // Point takes the background. The default is therefore filled in here to expect the same
    // result from both.
    graphics.Point(fb, {5, 5}, c.colour.value_or(graphics.DefaultColour()));
    EXPECT_EQ(fb.At(2, 0), c.drawn);
    EXPECT_EQ(fb.At(3, 3), c.drawn);
    EXPECT_EQ(fb.At(5, 5), c.drawn);
  }
  // The background form of a point sets colour 0.
  graphics.Point(fb, {3, 0}, std::nullopt);
  EXPECT_EQ(fb.At(3, 0), 0);
  // A negative colour is refused with an error instead of being masked into range.
  EXPECT_EQ(ErrorNumberOf([&] { graphics.Point(fb, {1, 1}, -1); }), err::kIllegalFunctionCall);
}

TEST_F(GraphicsTest, LinesStartAtTheLastPointDrawn) {
  graphics.Reset(fb, 8);
  graphics.Line(fb, std::nullopt, {320, 90}, std::nullopt);  // from the centre (320,100)
  // Rows 90 to 100 with both ends counted make 11 pixels, which shows that the start at the centre
  // is drawn as well.
  EXPECT_EQ(SetPixels(fb).size(), 11u);
  EXPECT_EQ(fb.At(320, 100), 15);
  // In colour 0 on a blank screen the point changes nothing visible, but it still becomes the
  // start of the next line.
  graphics.Point(fb, {0, 0}, std::nullopt);  // moves without showing
  graphics.Line(fb, std::nullopt, {0, 5}, 4);
  EXPECT_EQ(fb.At(0, 0), 4);
  EXPECT_EQ(fb.At(0, 5), 4);
  EXPECT_EQ(graphics.LastPoint().y, 5);
}

TEST_F(GraphicsTest, ClearViewportFillsOnlyTheViewport) {
  graphics.SetViewport(10, 20, 30, 40);
  graphics.ClearViewport(fb, 3);
  // Both corners belong to the viewport, so 10 to 30 and 20 to 40 are 21 pixels each.
  EXPECT_EQ(SetPixels(fb).size(), 21u * 21u);
  EXPECT_EQ(fb.At(10, 20), 3);
  EXPECT_EQ(fb.At(30, 40), 3);
  EXPECT_EQ(fb.At(31, 40), 0);
  EXPECT_EQ(fb.At(30, 19), 0);
}

// The font's glyph bytes, read here from the font file itself.
std::vector<std::uint8_t> ReadPsfGlyphs(const char* path, int charSize) {
  // gzopen also reads files that are not compressed, so the font may be stored either way. An
  // empty result stands for any failure, and the caller turns it into a failed size check.
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return {};
  // A 4-byte header is followed by 256 glyphs of one byte per pixel row, so a font of height 14
  // needs 4 + 3584 = 3588 bytes. Whatever follows the glyphs in the file is not read.
  std::vector<std::uint8_t> data(4 + 256 * static_cast<std::size_t>(charSize));
  const int read = gzread(file, data.data(), static_cast<unsigned>(data.size()));
  gzclose(file);
  // A short or failed read, a wrong mark in the first two bytes or another glyph height in the
  // fourth all give an empty result, so glyphs of the wrong size are not compared by accident.
  if (read != static_cast<int>(data.size()) || data[0] != 0x36 || data[1] != 0x04 || data[3] != charSize) return {};
  return {data.begin() + 4, data.end()};
}

TEST(ConsoleFontTest, EmbeddedGlyphsAreTheFontFilesGlyphs) {
  for (const auto& [path, size] : {std::pair{kConsoleFontFile8, 8}, std::pair{kConsoleFontFile14, 14}}) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> glyphs = ReadPsfGlyphs(path, size);
    // This has to stop the test: the loop below indexes up to glyph 255 and would run past the end
    // of an empty vector if the font file could not be read.
    ASSERT_EQ(glyphs.size(), 256u * size);
    for (int code = 0; code < 256; ++code) {
      const auto embedded = ConsoleGlyph(size, static_cast<unsigned char>(code));
      ASSERT_TRUE(std::equal(embedded.begin(), embedded.end(), glyphs.begin() + code * size)) << "code " << code;
    }
    // Glyph number = ASCII code: a blank is empty, 'A' is not, and 'A' is
    // symmetric about its middle like the letter.
    const auto blank = ConsoleGlyph(size, ' ');
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t row) { return row == 0; }));
    const auto letterA = ConsoleGlyph(size, 'A');
    EXPECT_GE(std::count_if(letterA.begin(), letterA.end(), [](std::uint8_t row) { return row != 0; }), 5);
    const auto letterL = ConsoleGlyph(size, 'L');
    EXPECT_NE(std::vector<std::uint8_t>(letterA.begin(), letterA.end()),
              std::vector<std::uint8_t>(letterL.begin(), letterL.end()));
  }
}

// Rows and columns count from 1 and a cell is 8 pixels wide, so column 80 starts at 79 * 8 = 632
// and, with 14-pixel cells, row 25 starts at 24 * 14 = 336. Mode 2 has one colour besides the
// background, so a foreground of 7 is drawn as 1.
TEST(CharacterCellTest, GlyphIsDrawnInItsCellFgOnBg) {
  struct Case {
    int mode, row, col, fg, bg, drawnFg, drawnBg, cellHeightPx, leftPx, topPx;
  };
  // Row 25 ends on the last pixel row of the screen: 24 * 14 + 13 = 349.
  const Case cases[] = {{9, 25, 80, 7, 1, 7, 1, 14, 632, 336},
                        {9, 1, 1, 14, 0, 14, 0, 14, 0, 0},
                        {8, 25, 80, 7, 1, 7, 1, 8, 632, 192},
                        {2, 12, 2, 7, 0, 1, 0, 8, 8, 88}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row << " col " << c.col);
    Framebuffer fb;
    Graphics graphics;
    graphics.Reset(fb, c.mode);
    DrawCharacterCell(fb, c.mode, c.row, c.col, 'A', c.fg, c.bg);
    const auto glyph = ConsoleGlyph(c.cellHeightPx, 'A');
    const int left = c.leftPx;
    const int top = c.topPx;
    int fgCount = 0;
    for (int y = 0; y < fb.heightPx; ++y) {
      for (int x = 0; x < fb.widthPx; ++x) {
        const bool inCell = x >= left && x < left + 8 && y >= top && y < top + c.cellHeightPx;
        // Pixels outside the cell must keep the 0 from Reset, so a glyph that spills into a
        // neighbouring cell is caught.
        if (!inCell) {
          ASSERT_EQ(fb.At(x, y), 0) << x << "," << y;
          continue;
        }
        // The highest bit of a glyph byte is its leftmost pixel, so column x - left is tested with
        // 0x80 shifted right by that much.
        const bool on = (glyph[y - top] & (0x80 >> (x - left))) != 0;
        ASSERT_EQ(fb.At(x, y), on ? c.drawnFg : c.drawnBg) << x << "," << y;
        fgCount += on;
      }
    }
    // Guards against a blank glyph, for which a cell filled with plain background would pass the
    // comparison above.
    EXPECT_GT(fgCount, 10);
    // A blank in the same cell leaves only the background.
    DrawCharacterCell(fb, c.mode, c.row, c.col, ' ', c.fg, c.bg);
    EXPECT_EQ(fb.At(left + 3, top + c.cellHeightPx / 2), c.drawnBg);
    // Drawing a blank has to overwrite the old letter. A background of 1 then covers just the
    // cell, 8 * 14 = 112 pixels in mode 9, while a background of 0 cannot be told from the rest of
    // the screen, so the whole framebuffer is counted.
    EXPECT_EQ(static_cast<std::size_t>(std::count(fb.pixels.begin(), fb.pixels.end(), c.drawnBg)),
              c.drawnBg == 0 ? fb.pixels.size() : static_cast<std::size_t>(8 * c.cellHeightPx));
  }
}

// The colours of the graphics screens, as written out in the tests.
TEST(PaletteTest, EachGraphicsModeHasItsColours) {
  for (const int mode : {2, 8, 9}) {
    const std::span<const Rgb> want = test::ColoursOfMode(mode);
    const std::array<Rgb, 16>& got = PaletteOfMode(mode);
    // The palette array has 16 entries in each mode, but the comparison goes only as far as the
    // expected list.
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_TRUE(test::SameColour(got[i], want[i]))
          << "mode " << mode << " colour " << i << " is " << int{got[i].r} << "," << int{got[i].g} << ","
          << int{got[i].b} << ", want " << int{want[i].r} << "," << int{want[i].g} << "," << int{want[i].b};
    }
  }
}

TEST(FramebufferImageTest, ImageHasTheModesSizeAndPaletteColours) {
  for (const int mode : {2, 9}) {
    SCOPED_TRACE(mode);
    Framebuffer fb;
    Graphics graphics;
    graphics.Reset(fb, mode);
    graphics.Point(fb, {1, 1}, 1);
    // The far corner shows whether the image keeps its last row and column. In mode 2 colour 4 is
    // masked to 0, so this pixel stays background there. Subtracting 1.0 gives a double, since
    // braces do not allow an int variable to be narrowed to floating point.
    graphics.Point(fb, {639, fb.heightPx - 1.0}, 4);
    graphics.Point(fb, {2, 0}, 15);
    const std::string bytes = EncodePng(ImageOfFramebuffer(fb, mode));
    int widthPx = 0;
    int heightPx = 0;
    const std::vector<std::uint8_t> rgb = test::DecodeRgb(bytes, widthPx, heightPx);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(widthPx, 640);
    EXPECT_EQ(heightPx, fb.heightPx);
    const auto rgbAt = [&](int x, int y) {
      // Decoded pixels lie row by row with three bytes each, so (1,1) in a 640-wide image starts
      // at byte (640 + 1) * 3 = 1923.
      const std::size_t i = (static_cast<std::size_t>(y) * widthPx + x) * 3;
      return std::vector<int>({rgb[i], rgb[i + 1], rgb[i + 2]});
    };
    const std::span<const Rgb> colours = test::ColoursOfMode(mode);
    for (const auto& [x, y] : std::vector<Pixel>{{0, 0}, {1, 1}, {639, fb.heightPx - 1}, {2, 0}}) {
      // The colour number is read back from the framebuffer, so the masking done when the point
      // was drawn is already included.
      const Rgb expected = colours[fb.At(x, y)];
      EXPECT_EQ(rgbAt(x, y), std::vector<int>({expected.r, expected.g, expected.b})) << x << "," << y;
    }
    // Literal values tie colour 1 to white in mode 2 and to blue in mode 9, independently of the
    // shared colour table used above.
    EXPECT_EQ(rgbAt(1, 1), mode == 2 ? std::vector<int>({255, 255, 255}) : std::vector<int>({0, 0, 0xAA}));
  }
  // A default-built framebuffer, one that has had no Reset, must encode to an empty string.
  EXPECT_TRUE(EncodePng(ImageOfFramebuffer(Framebuffer{}, 9)).empty());
}

}  // namespace
}  // namespace qx
