// Pixel drawing on the graphics screen.
//
// Coordinates. Without a world window a coordinate is a pixel position
// relative to the top left corner of the viewport. With a window the point
// is mapped linearly onto the viewport, y growing upwards:
//   px = vx1 + (x - wx1) * (vx2 - vx1) / (wx2 - wx1)
//   py = vy2 - (y - wy1) * (vy2 - vy1) / (wy2 - wy1)
// and both are rounded to the nearest pixel, halves to the even neighbour
// (the rounding every real-to-integer step of the program uses). So the
// window corners land exactly on the viewport corners. The result stays a
// double: a plotted value of 1e30 maps far beyond the int range and is only
// ever compared, never converted, until it has been clipped.
//
// Lines. Between the two rounded end points the line steps one pixel at a
// time along its major axis (the axis of the larger extent, x on a tie); at
// each step m the minor coordinate is the exact line through the end points
// at m, rounded to the nearest pixel (halves upwards). Both end points are
// included, every step sets exactly one pixel, and a line is the same
// pixels whichever end it is drawn from. This is what Bresenham's algorithm
// draws.
//
// Style. The 16-bit pattern is laid along the line from its left end (the
// end with the smaller x pixel; for a vertical line, the top end), one bit
// per step, most significant bit first, repeating; a 1 bit sets the pixel, a
// 0 bit leaves what is there. The pattern starts afresh with every line.
//
// Clipping. Only the steps that fall inside the viewport are visited, and
// their pixels are computed by the same formula as for the whole line, so a
// clipped line shows exactly the pixels and the style phase of the unclipped
// one. A line far outside costs no more than the width of the viewport.
//
// Boxes. A box outline is four lines of its own (top, bottom, left, right),
// each with the style starting afresh from its left or top end. A filled box
// is solid: the style applies to lines and outlines only.
#include "services/graphics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "services/console_font.h"
#include "services/errors.h"

namespace qx {

namespace {

template <typename Point>
bool Finite(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

void Graphics::Reset(Framebuffer& fb, int mode, StepPosition where) {
  const ModeSize size = SizeOfMode(mode);
  if (size.widthPx == 0) Fail(err::kIllegalFunctionCall, where);
  mode_ = mode;
  fb.widthPx = size.widthPx;
  fb.heightPx = size.heightPx;
  fb.pixels.assign(static_cast<std::size_t>(size.widthPx) * size.heightPx, 0);
  viewport_ = {0, 0, size.widthPx - 1, size.heightPx - 1};
  window_.reset();
  lastPoint_ = {size.widthPx / 2.0, size.heightPx / 2.0};
}

// A new viewport drops the world window: until the next SetWindow,
// coordinates are pixels relative to the new viewport.
void Graphics::SetViewport(int x1, int y1, int x2, int y2, StepPosition where) {
  const ModeSize size = SizeOfMode(mode_);
  const bool inside = 0 <= x1 && x1 < x2 && x2 < size.widthPx && 0 <= y1 && y1 < y2 && y2 < size.heightPx;
  if (!inside) Fail(err::kIllegalFunctionCall, where);
  viewport_ = {x1, y1, x2, y2};
  window_.reset();
}

void Graphics::SetWindow(double x1, double y1, double x2, double y2, StepPosition where) {
  const bool finite = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
  if (!finite || x1 == x2 || y1 == y2) Fail(err::kIllegalFunctionCall, where);
  window_ = Window{x1, y1, x2, y2};
}

int Graphics::DefaultColour() const { return HighestColourOfMode(mode_); }

std::uint8_t Graphics::DrawColour(std::optional<int> colour, StepPosition where) const {
  const int highest = DefaultColour();
  if (!colour) return static_cast<std::uint8_t>(highest);
  if (*colour < 0) Fail(err::kIllegalFunctionCall, where);
  return static_cast<std::uint8_t>(*colour & highest);
}

Graphics::PixelPoint Graphics::ToPixel(WorldPoint p) const {
  double x = 0;
  double y = 0;
  if (window_) {
    x = viewport_.x1 + (p.x - window_->x1) * (viewport_.x2 - viewport_.x1) / (window_->x2 - window_->x1);
    y = viewport_.y2 - (p.y - window_->y1) * (viewport_.y2 - viewport_.y1) / (window_->y2 - window_->y1);
  } else {
    x = viewport_.x1 + p.x;
    y = viewport_.y1 + p.y;
  }
  return {std::nearbyint(x), std::nearbyint(y)};
}

bool Graphics::CanDraw(const Framebuffer& fb) const {
  return mode_ != 0 && fb.Whole() && viewport_.x2 < fb.widthPx && viewport_.y2 < fb.heightPx;
}

bool Graphics::InViewport(double x, double y) const {
  return x >= viewport_.x1 && x <= viewport_.x2 && y >= viewport_.y1 && y <= viewport_.y2;
}

void Graphics::DrawSegment(Framebuffer& fb, PixelPoint a, PixelPoint b, std::uint8_t colour,
                           std::uint16_t style) const {
  if (!Finite(a) || !Finite(b)) return;
  // The pattern starts at a: the left end, or the top end of a vertical line.
  if (b.x < a.x || (b.x == a.x && b.y < a.y)) std::swap(a, b);

  const bool xMajor = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
  const double majorA = xMajor ? a.x : a.y;
  const double majorB = xMajor ? b.x : b.y;
  const double minorA = xMajor ? a.y : a.x;
  const double minorB = xMajor ? b.y : b.x;
  const int viewMajorLo = xMajor ? viewport_.x1 : viewport_.y1;
  const int viewMajorHi = xMajor ? viewport_.x2 : viewport_.y2;
  const int viewMinorLo = xMajor ? viewport_.y1 : viewport_.x1;
  const int viewMinorHi = xMajor ? viewport_.y2 : viewport_.x2;

  // The steps of the line that lie within the viewport's major range; both
  // bounds are then whole numbers inside the viewport, so they fit an int.
  const double lo = std::max(std::min(majorA, majorB), static_cast<double>(viewMajorLo));
  const double hi = std::min(std::max(majorA, majorB), static_cast<double>(viewMajorHi));
  if (lo > hi) return;

  const double dMajor = majorB - majorA;
  const double dMinor = minorB - minorA;
  // The minor coordinate is measured from the end nearer the viewport: far
  // ends (1e30) would swallow the step in their rounding. For lines with
  // ends of ordinary size both ends give the same pixels.
  const double viewMid = (viewMajorLo + viewMajorHi) / 2.0;
  const bool fromB = std::abs(majorB - viewMid) < std::abs(majorA - viewMid);
  const double baseMajor = fromB ? majorB : majorA;
  const double baseMinor = fromB ? minorB : minorA;

  for (int m = static_cast<int>(lo); m <= static_cast<int>(hi); ++m) {
    double minor = minorA;
    if (dMajor != 0) minor = std::floor(baseMinor + (m - baseMajor) * dMinor / dMajor + 0.5);
    // Written so that a NaN (ends near the double range) is skipped too.
    if (!(minor >= viewMinorLo && minor <= viewMinorHi)) continue;
    const double step = std::fmod(std::abs(m - majorA), 16.0);
    const int bit = std::isfinite(step) ? static_cast<int>(step) : 0;
    if ((style & (0x8000u >> bit)) == 0) continue;
    const int minorPx = static_cast<int>(minor);
    if (xMajor) {
      fb.At(m, minorPx) = colour;
    } else {
      fb.At(minorPx, m) = colour;
    }
  }
}

void Graphics::FillRect(Framebuffer& fb, PixelPoint a, PixelPoint b, std::uint8_t colour) const {
  if (!Finite(a) || !Finite(b)) return;
  const double x1 = std::max(std::min(a.x, b.x), static_cast<double>(viewport_.x1));
  const double x2 = std::min(std::max(a.x, b.x), static_cast<double>(viewport_.x2));
  const double y1 = std::max(std::min(a.y, b.y), static_cast<double>(viewport_.y1));
  const double y2 = std::min(std::max(a.y, b.y), static_cast<double>(viewport_.y2));
  if (x1 > x2 || y1 > y2) return;
  const int left = static_cast<int>(x1);
  const int width = static_cast<int>(x2) - left + 1;
  for (int y = static_cast<int>(y1); y <= static_cast<int>(y2); ++y) std::fill_n(&fb.At(left, y), width, colour);
}

void Graphics::Line(Framebuffer& fb, std::optional<WorldPoint> from, WorldPoint to, std::optional<int> colour,
                    LineShape shape, std::optional<std::uint16_t> style, StepPosition where) {
  const std::uint8_t drawColour = DrawColour(colour, where);
  const PixelPoint a = ToPixel(from.value_or(lastPoint_));
  const PixelPoint b = ToPixel(to);
  lastPoint_ = to;
  if (!CanDraw(fb)) return;
  const std::uint16_t pattern = style.value_or(0xFFFF);
  switch (shape) {
    case LineShape::kSegment:
      DrawSegment(fb, a, b, drawColour, pattern);
      break;
    case LineShape::kBox:
      DrawSegment(fb, {a.x, a.y}, {b.x, a.y}, drawColour, pattern);
      DrawSegment(fb, {a.x, b.y}, {b.x, b.y}, drawColour, pattern);
      DrawSegment(fb, {a.x, a.y}, {a.x, b.y}, drawColour, pattern);
      DrawSegment(fb, {b.x, a.y}, {b.x, b.y}, drawColour, pattern);
      break;
    case LineShape::kFilledBox:
      FillRect(fb, a, b, drawColour);
      break;
  }
}

void Graphics::Point(Framebuffer& fb, WorldPoint p, std::optional<int> colour, StepPosition where) {
  const std::uint8_t drawColour = colour ? DrawColour(colour, where) : 0;
  const PixelPoint px = ToPixel(p);
  lastPoint_ = p;
  if (!CanDraw(fb) || !InViewport(px.x, px.y)) return;
  fb.At(static_cast<int>(px.x), static_cast<int>(px.y)) = drawColour;
}

void Graphics::ClearViewport(Framebuffer& fb, int colour) {
  if (!CanDraw(fb)) return;
  const auto fill = static_cast<std::uint8_t>(colour & DefaultColour());
  const int width = viewport_.x2 - viewport_.x1 + 1;
  for (int y = viewport_.y1; y <= viewport_.y2; ++y) std::fill_n(&fb.At(viewport_.x1, y), width, fill);
}

namespace {

// The eight pixels of a glyph row as the bytes of one word, in memory
// order (leftmost pixel first): 0xFF where the row's bit is set.
constexpr std::uint64_t GlyphRowMask(unsigned bits) {
  std::uint64_t mask = 0;
  for (int c = 0; c < 8; ++c) {
    if ((bits & (0x80u >> c)) == 0) continue;
    const int byte = std::endian::native == std::endian::little ? c : 7 - c;
    mask |= std::uint64_t{0xFF} << (8 * byte);
  }
  return mask;
}

constexpr std::array<std::uint64_t, 256> kGlyphRowMasks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) masks[bits] = GlyphRowMask(bits);
  return masks;
}();

}  // namespace

void DrawCharacterCell(Framebuffer& fb, int mode, int row, int col, char ch, int fg, int bg) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  if (!fb.Whole()) return;
  const int cellHeightPx = CellHeightOfMode(mode);
  const int highest = HighestColourOfMode(mode);
  const auto fgColour = static_cast<std::uint8_t>(fg & highest);
  const auto bgColour = static_cast<std::uint8_t>(bg & highest);
  const std::span<const std::uint8_t> glyph = ConsoleGlyph(cellHeightPx, static_cast<unsigned char>(ch));
  const int left = (col - 1) * 8;
  const int top = (row - 1) * cellHeightPx;
  const int rows = std::min(cellHeightPx, fb.heightPx - top);
  if (left + 8 <= fb.widthPx) {
    // A whole cell across: each glyph row is one word of eight pixels.
    const std::uint64_t fgRow = std::uint64_t{0x0101010101010101} * fgColour;
    const std::uint64_t bgRow = std::uint64_t{0x0101010101010101} * bgColour;
    for (int r = 0; r < rows; ++r) {
      const std::uint64_t mask = kGlyphRowMasks[glyph[r]];
      const std::uint64_t pixels = (fgRow & mask) | (bgRow & ~mask);
      std::memcpy(&fb.At(left, top + r), &pixels, sizeof pixels);
    }
    return;
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 8 && left + c < fb.widthPx; ++c) {
      fb.At(left + c, top + r) = (glyph[r] & (0x80u >> c)) != 0 ? fgColour : bgColour;
    }
  }
}

}  // namespace qx
