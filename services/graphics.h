// The graphics screen's drawing state and its pixel operations: viewport,
// world window, last point, lines with style patterns, boxes, points, the
// clearing of the viewport and text drawn on the character grid with the
// console font. Works on the Framebuffer of the screen model.
#pragma once

#include <cstdint>
#include <optional>

#include "services/errors.h"
#include "services/screen_model.h"

namespace qx {

struct WorldPoint {
  double x = 0;
  double y = 0;
};

enum class LineShape { kSegment, kBox, kFilledBox };

class Graphics {
 public:
  // Sets up the framebuffer for mode (2, 8 or 9; else error 5), all pixels
  // 0, the viewport the whole screen without a world window, the last point
  // the centre of the screen.
  void Reset(Framebuffer& fb, int mode, StepPosition where = std::source_location::current());

  // Error 5 unless 0 <= x1 < x2 < width and 0 <= y1 < y2 < height.
  // Coordinates of later drawing are relative to the viewport, in pixels:
  // a new viewport drops the world window.
  void SetViewport(int x1, int y1, int x2, int y2, StepPosition where = std::source_location::current());
  // x1 maps to the left edge, x2 to the right, y1 to the bottom, y2 to the
  // top of the viewport. Error 5 when x1 == x2 or y1 == y2.
  void SetWindow(double x1, double y1, double x2, double y2, StepPosition where = std::source_location::current());

  // The highest colour of the mode: 1 in mode 2, 15 in modes 8 and 9.
  int DefaultColour() const;

  // A segment, box or filled box from `from` (or the last point drawn) to
  // `to`, in colour (combined bit by bit with the default colour; a negative
  // colour is error 5) or the default colour, with a 16-bit style laid from
  // the left end of the segment (the top end of a vertical one), most
  // significant bit first. Each side of a box starts the style afresh; a
  // filled box is solid. Clipped to the viewport. `to` becomes the last
  // point drawn, kept in the coordinates it was given in.
  void Line(Framebuffer& fb, std::optional<WorldPoint> from, WorldPoint to, std::optional<int> colour,
            LineShape shape = LineShape::kSegment, std::optional<std::uint16_t> style = std::nullopt,
            StepPosition where = std::source_location::current());
  // One pixel in colour, or in the background colour 0 when none is given.
  void Point(Framebuffer& fb, WorldPoint p, std::optional<int> colour,
             StepPosition where = std::source_location::current());
  // Fills the viewport with colour.
  void ClearViewport(Framebuffer& fb, int colour);

  // The viewport in screen pixels, inclusive.
  struct PixelRect {
    int x1, y1, x2, y2;
  };
  PixelRect Viewport() const { return viewport_; }
  WorldPoint LastPoint() const { return lastPoint_; }

 private:
  int mode_ = 0;
  PixelRect viewport_{0, 0, 0, 0};
  struct Window {
    double x1, y1, x2, y2;
  };
  std::optional<Window> window_;  // none: pixel coordinates within the viewport
  WorldPoint lastPoint_{};

  // A position in absolute screen pixels, whole numbers held as doubles so
  // that points far off the screen survive until they are clipped.
  struct PixelPoint {
    double x, y;
  };
  PixelPoint ToPixel(WorldPoint p) const;
  std::uint8_t DrawColour(std::optional<int> colour, StepPosition where) const;
  bool CanDraw(const Framebuffer& fb) const;
  bool InViewport(double x, double y) const;
  void DrawSegment(Framebuffer& fb, PixelPoint a, PixelPoint b, std::uint8_t colour, std::uint16_t style) const;
  void FillRect(Framebuffer& fb, PixelPoint a, PixelPoint b, std::uint8_t colour) const;
};

// Draws character ch in the text cell (row, col) (from 1), fg on bg, with
// the 8x8 font in modes 2 and 8 and the 8x14 font in mode 9.
void DrawCharacterCell(Framebuffer& fb, int mode, int row, int col, char ch, int fg, int bg);

}  // namespace qx
