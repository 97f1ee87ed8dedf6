/*
 * Draws one sine period with axes, grids and a bar in world coordinates, then waits for RETURN.
 * The screen mode is set first, then the viewport and the window that scales 0 to 2 pi across it;
 * the drawing calls depend on both. In mode 2 the Color call and the curve's own colour are left
 * out.
 */
#include "apps/demo_scene.h"

#include <cmath>
#include <numbers>
#include <string>

#include "fourier/plot_frame.h"

namespace qx {

void ShowDemoScene(Console& console, int mode) {
  console.Screen(mode);
  console.Cls();
  if (mode != 2) console.Color(7, 0);
  console.Viewport(0, 0, 630, PictureViewportBottom(mode));
  const double timeEnd = 2 * std::numbers::pi;
  console.Window(0, -1.25, timeEnd + 0.05, 1.25);

  console.Line(WorldPoint{0, -1.2}, WorldPoint{0, 1.2});
  console.Line(WorldPoint{0, 0}, WorldPoint{timeEnd, 0}, std::nullopt, LineShape::kSegment, 0xAAAA);
  for (int k = 1; k <= 12; ++k) {
    const double t = k * std::numbers::pi / 6;
    console.Line(WorldPoint{t, -1.2}, WorldPoint{t, 1.2}, std::nullopt, LineShape::kSegment, 0x6666);
  }
  for (double y : {-1.0, -0.5, 0.5, 1.0}) {
    console.Line(WorldPoint{0, y}, WorldPoint{timeEnd, y}, std::nullopt, LineShape::kSegment, 0x1010);
  }
  // Colour 7 shows as the only colour of the two-colour screen.
  console.Line(WorldPoint{1, 0}, WorldPoint{1.3, 0.8}, mode == 2 ? 7 : 1, LineShape::kFilledBox);
  const std::optional<int> curveColour = mode == 2 ? std::nullopt : std::optional<int>(4);
  console.Point(WorldPoint{0, 0}, curveColour);
  // With no start point each line goes on from the last one, so the Point above sets where the
  // curve begins. The last x is 126 * 0.05 = 6.3, just past 2 pi (6.283) and inside the window's
  // right edge at 6.333.
  for (int i = 1; i <= 126; ++i) console.Line(std::nullopt, WorldPoint{i * 0.05, std::sin(i * 0.05)}, curveColour);

  console.Locate(22, 1);
  console.PrintLine("   Demonstration scene on graphics screen " + std::to_string(mode) + ".");
  console.DescribeScreen(
      {"The demonstration scene: axes with a dotted zero line, a dashed time grid and a dotted "
       "value grid, one filled bar, and one period of a sine curve from 0 to 360 degrees."});
  console.Locate(24, 1);
  console.WaitForReturn("   Hit <RETURN> to continue.");
}

}  // namespace qx
