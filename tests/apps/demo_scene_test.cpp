// The demonstration scene on every graphics screen: what it draws where,
// in which colours, and that nothing leaks out of the viewport. With the
// environment variable QX_PICTURES_DIR set, the pictures are also written
// there as PNG files to look at.
#include "apps/demo_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>
#include <string>

#include "fourier/plot_frame.h"
#include "services/graphics.h"
#include "support/dialogue_test.h"
#include "support/golden_picture.h"
#include "support/png_bytes.h"

namespace qx {
namespace {

TEST(DemoSceneTest, EveryModeDrawsTheSceneInsideItsViewport) {
  struct Case {
    int mode, heightPx, barColour, axisColour, curveColour;
  };
  for (const Case& c : {Case{2, 200, 1, 1, 1}, Case{8, 200, 1, 15, 4}, Case{9, 350, 1, 15, 4}}) {
    HeadlessBackend backend("ok{ENTER}");
    Console console(backend);
    ShowDemoScene(console, c.mode);
    const ScreenModel& model = console.Model();
    const Framebuffer& fb = model.framebuffer;
    ASSERT_EQ(fb.heightPx, c.heightPx) << "mode " << c.mode;
    if (const char* dir = std::getenv("QX_PICTURES_DIR")) {
      EXPECT_TRUE(test::WritePngFile(ImageOfFramebuffer(fb, c.mode),
                                     std::string(dir) + "/demo-scene-mode" + std::to_string(c.mode) + ".png"));
    }

    const int bottom = PictureViewportBottom(c.mode);
    EXPECT_EQ(fb.At(0, bottom / 4), c.axisColour) << "the vertical axis on the left edge, mode " << c.mode;
    // The bar spans x 1 to 1.3 and y 0 to 0.8: sample its middle.
    const int barX = static_cast<int>(1.15 / (2 * std::numbers::pi + 0.05) * 630);
    const int barY = static_cast<int>(bottom * (1.25 - 0.4) / 2.5);
    EXPECT_EQ(fb.At(barX, barY), c.barColour) << "the filled bar, mode " << c.mode;

    // The zero line is dotted: every other pixel along it, from its left end.
    const int zeroY = bottom / 2;
    int lit = 0, dark = 0;
    for (int x = 300; x < 320; ++x) (fb.At(x, zeroY) == 0 ? dark : lit) += 1;
    EXPECT_GE(lit, 8) << "mode " << c.mode;
    EXPECT_GE(dark, 6) << "mode " << c.mode;

    int curvePixels = 0;
    for (std::uint8_t pixel : fb.pixels) curvePixels += pixel == c.curveColour;
    EXPECT_GT(curvePixels, 300) << "the curve, mode " << c.mode;

    // Between the viewport and the caption nothing is drawn.
    const int captionTop = 21 * model.CellHeightPx();
    for (int y = bottom + 1; y < captionTop; ++y) {
      for (int x = 0; x < fb.widthPx; ++x) {
        ASSERT_EQ(fb.At(x, y), 0) << "pixel " << x << "," << y << " outside the viewport, mode " << c.mode;
      }
    }
    for (int x = 631; x < fb.widthPx; ++x) ASSERT_EQ(fb.At(x, 10), 0) << "right of the viewport, mode " << c.mode;

    EXPECT_EQ(model.TextAt(22, 1, 44), "   Demonstration scene on graphics screen " + std::to_string(c.mode) + ".")
        << test::Dump(model);
    EXPECT_TRUE(model.At(22, 4).written);
    EXPECT_EQ(model.TextAt(24, 1, 30), "   Hit <RETURN> to continue.ok") << "the typed answer echoes";
  }
}

// The scene on each graphics screen, pixel for pixel as its golden picture
// (tests/golden/) shows it.
TEST(GoldenPicturesTest, DemoScene) {
  for (int mode : {2, 8, 9}) {
    HeadlessBackend backend("{ENTER}");
    Console console(backend);
    ShowDemoScene(console, mode);
    EXPECT_TRUE(
        test::MatchesGoldenPicture(console.Model().framebuffer, mode, "demo-scene-mode" + std::to_string(mode)));
  }
}

}  // namespace
}  // namespace qx
