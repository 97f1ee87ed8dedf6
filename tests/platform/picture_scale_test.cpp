/*
 * Pins down how a picture's size is chosen from the terminal's cells and limit, and how its pixels
 * are then scaled. The size tests are tables of worked results for SizeOnCells and FitPicture. The
 * scaling tests draw into a blank framebuffer and check that thin lines survive, which colour wins
 * when pixels merge, and that a region scaled alone equals the same part of the whole picture.
 */
#include "platform/picture_scale.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

// A framebuffer of the mode's own size with each pixel at index 0, which the tests below count as
// background.
Framebuffer Blank(int mode) {
  const ModeSize size = SizeOfMode(mode);
  return {size.widthPx, size.heightPx,
          std::vector<std::uint8_t>(static_cast<std::size_t>(size.widthPx) * size.heightPx, 0)};
}

TEST(SizeOnCells, ExactlyTheCellsAtAnySize) {
  struct Case {
    std::optional<CellSizePx> cell;
    PictureSize want;
  };
  // A known cell size alone decides the result, 80 times its width by 25 times its height; the
  // 640x350 passed in comes back only when the cell is unknown. A cell of 0 x -3 is raised to 4x6
  // and gives 320x150.
  const Case cases[] = {
      {CellSizePx{8, 14}, {640, 350}},
      {CellSizePx{9, 15}, {720, 375}},
      {CellSizePx{6, 13}, {480, 325}},
      {CellSizePx{4, 6}, {320, 150}},
      {CellSizePx{10, 20}, {800, 500}},
      {std::nullopt, {640, 350}},
      // Nonsense is held within 4x6 to 64x128.
      {CellSizePx{99999, 99999}, {64 * 80, 128 * 25}},
      {CellSizePx{0, -3}, {320, 150}},
  };
  for (const Case& c : cases) {
    const PictureSize got = SizeOnCells(640, 350, c.cell);
    EXPECT_EQ(got, c.want) << got.widthPx << "x" << got.heightPx;
  }
}

TEST(FitPicture, TheCellsWithinTheLimitOrTheLargestOfTheirShapeCentredOrNone) {
  struct Case {
    const char* name;
    PictureSize native;
    std::optional<CellSizePx> cell;
    std::optional<PictureSize> limit;
    // No value means that the picture cannot be shown within the limit.
    std::optional<PictureFit> want;
  };
  // Sizes round down and offsets go to the nearest cell, halves upwards. For the tall cells 720 *
  // 1000 / 1250 is 576; the 144 pixels to spare across put 72, or 8 cells, on the left, and half
  // of the 250 down is 125, 2.5 cells, so 3. The mode's own size matters only once the cells
  // exceed the limit: 480x325 is accepted although 640x350 would not fit.
  const Case cases[] = {
      {"no limit", {640, 350}, CellSizePx{13, 25}, std::nullopt, PictureFit{{1040, 625}, 0, 0}},
      {"within the limit", {640, 350}, CellSizePx{9, 15}, PictureSize{1000, 1000}, PictureFit{{720, 375}, 0, 0}},
      {"exactly the limit", {640, 350}, CellSizePx{9, 15}, PictureSize{720, 375}, PictureFit{{720, 375}, 0, 0}},
      // 1040x625 in 1000x1000: the width binds, 40 px to spare across (2
      // cells, the nearest to 20 px), 25 down (1 cell, the nearest to 12.5).
      {"13x25 cells in xterm's 1000x1000", {640, 350}, CellSizePx{13, 25}, PictureSize{1000, 1000},
       PictureFit{{1000, 600}, 2, 1}},
      {"the same for 640x200", {640, 200}, CellSizePx{13, 25}, PictureSize{1000, 625}, PictureFit{{1000, 600}, 2, 1}},
      // 720x1250 in 1000x1000: the height binds.
      {"tall cells", {640, 350}, CellSizePx{9, 50}, PictureSize{1000, 1000}, PictureFit{{576, 1000}, 8, 3}},
      {"the mode's own size still fits", {640, 350}, CellSizePx{13, 25}, PictureSize{640, 350},
       PictureFit{{582, 350}, 18, 6}},
      {"the mode's own size does not fit", {640, 350}, CellSizePx{13, 25}, PictureSize{639, 1000}, std::nullopt},
      {"smaller cells need no fitting", {640, 350}, CellSizePx{6, 13}, PictureSize{480, 325},
       PictureFit{{480, 325}, 0, 0}},
      {"unknown cells within the limit", {640, 350}, std::nullopt, PictureSize{640, 350}, PictureFit{{640, 350}, 0, 0}},
      {"unknown cells beyond the limit", {640, 350}, std::nullopt, PictureSize{600, 400}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PictureFit> got = FitPicture(c.native, c.cell, c.limit);
    // Stops the test on a mismatch, so want surely holds a value when it is read below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(*got, *c.want) << c.name << ": " << got->size.widthPx << "x" << got->size.heightPx << " at +"
                             << got->offsetCols << ",+" << got->offsetRows;
    if (c.limit) {
      EXPECT_TRUE(got->size.widthPx <= c.limit->widthPx && got->size.heightPx <= c.limit->heightPx) << c.name;
    }
  }
}

// One-pixel lines at every position survive shrinking and enlarging: a
// horizontal line shows in the target row that covers it, a vertical one
// in the target column, and blank stays blank.
TEST(ScaledPicture, NoOnePixelLineVanishes) {
  const PictureSize sizes[] = {{480, 325}, {320, 150}, {720, 375}, {800, 500}};
  for (const int mode : {8, 9}) {
    for (const PictureSize size : sizes) {
      // Stays below 200, the height of the lower mode, and at * 3 reaches 585 at most, within the
      // 640 columns.
      for (int at = 0; at < 200; at += 13) {
        Framebuffer fb = Blank(mode);
        for (int x = 0; x < fb.widthPx; ++x) fb.At(x, at) = 15;
        // Drawn second, so it takes the crossing pixel; the counts below ask only for a colour
        // other than 0.
        for (int y = 0; y < fb.heightPx; ++y) fb.At(at * 3, y) = 4;
        const Framebuffer out = ScaledPicture(fb, size);
        ASSERT_EQ(out.widthPx, size.widthPx);
        ASSERT_EQ(out.heightPx, size.heightPx);
        int rowLit = 0;
        int columnLit = 0;
        int lit = 0;
        for (int ty = 0; ty < size.heightPx; ++ty) {
          bool wholeRow = true;
          for (int tx = 0; tx < size.widthPx; ++tx) wholeRow = wholeRow && out.At(tx, ty) != 0;
          rowLit += wholeRow;
        }
        for (int tx = 0; tx < size.widthPx; ++tx) {
          bool wholeColumn = true;
          for (int ty = 0; ty < size.heightPx; ++ty) wholeColumn = wholeColumn && out.At(tx, ty) != 0;
          columnLit += wholeColumn;
        }
        for (std::uint8_t p : out.pixels) lit += p != 0;
        const std::string where = "mode " + std::to_string(mode) + " at " + std::to_string(at) + " to " +
                                  std::to_string(size.widthPx) + "x" + std::to_string(size.heightPx);
        // At least one, not exactly one, since enlarging may spread a line over two target rows.
        EXPECT_GE(rowLit, 1) << where;
        EXPECT_GE(columnLit, 1) << where;
        // The crossings are counted in both terms, so this is an upper bound: one row and one
        // column in 480x325 allow 805 lit pixels where 804 are expected.
        const int most = (rowLit * size.widthPx) + (columnLit * size.heightPx);
        EXPECT_LE(lit, most) << "nothing lit beside the lines, " << where;
      }
    }
  }
}

TEST(ScaledPicture, ShrinkingKeepsTheLinesColourOverTheBackground) {
  Framebuffer fb = Blank(9);
  fb.At(1, 1) = 4;  // one red pixel among three of background in a 2x2 block
  fb.At(2, 0) = 4;  // and a block where red and white tie: the higher index
  fb.At(3, 0) = 15;
  // Half of 640x350 in both directions, so each target pixel stands for one 2x2 block: (1, 1)
  // falls in block (0, 0), while (2, 0) and (3, 0) share block (1, 0).
  const Framebuffer out = ScaledPicture(fb, {320, 175});
  EXPECT_EQ(out.At(0, 0), 4);
  EXPECT_EQ(out.At(1, 0), 15);
  // The block next to them is blank and must not pick up their colour.
  EXPECT_EQ(out.At(2, 0), 0);
}

TEST(ScaledRegion, ACellScalesFromItsOwnCellAlone) {
  Framebuffer fb = Blank(9);
  // The pattern steps by 7 from column to column and by 1 from row to row, so a sample taken from
  // a neighbouring pixel shows. Without i / 640 the rows would be alike, as 640 * 7 is a multiple
  // of 16.
  for (std::size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
  for (const PictureSize size : {PictureSize{480, 325}, PictureSize{720, 375}}) {
    const Framebuffer whole = ScaledPicture(fb, size);
    const int cellW = size.widthPx / 80;
    const int cellH = size.heightPx / 25;
    // Two cells side by side near the bottom: with 6x13 cells the region starts at target pixel
    // (222, 299) and is 12x13. Its own pixels count from (0, 0), hence the shift in the
    // comparison.
    const Framebuffer cell = ScaledRegion(fb, size, 37 * cellW, 23 * cellH, 2 * cellW, cellH);
    for (int y = 0; y < cellH; ++y) {
      for (int x = 0; x < 2 * cellW; ++x) {
        ASSERT_EQ(cell.At(x, y), whole.At(37 * cellW + x, 23 * cellH + y)) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace qx
