#include "platform/braille_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

ScreenModel GraphicsModel(int mode) {
  ScreenModel model;
  model.mode = mode;
  const ModeSize size = SizeOfMode(mode);
  model.framebuffer = {size.widthPx, size.heightPx,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(size.widthPx) * size.heightPx, 0)};
  return model;
}

struct DotCase {
  int cellHeightPx;
  int x;  // within the cell
  int y;
  std::uint8_t bit;
};

class BrailleDot : public ::testing::TestWithParam<DotCase> {};

std::string DotName(const ::testing::TestParamInfo<DotCase>& info) {
  const DotCase& c = info.param;
  return "height" + std::to_string(c.cellHeightPx) + "_x" + std::to_string(c.x) + "_y" + std::to_string(c.y);
}

// Each pixel lights exactly the dot whose part of the cell holds it.
TEST_P(BrailleDot, PixelLightsItsDot) {
  const DotCase& c = GetParam();
  ScreenModel model = GraphicsModel(c.cellHeightPx == 14 ? 9 : 8);
  // Cell (3, 5) so that the cell's offset is part of what is tested.
  model.framebuffer.At(4 * 8 + c.x, 2 * c.cellHeightPx + c.y) = 6;
  const BrailleDots dots = DotsOfCell(model.framebuffer, c.cellHeightPx, 3, 5);
  EXPECT_EQ(dots.bits, c.bit) << "height " << c.cellHeightPx << " pixel (" << c.x << ", " << c.y << ")";
  EXPECT_EQ(dots.colour, 6);
  EXPECT_EQ(DotsOfCell(model.framebuffer, c.cellHeightPx, 3, 4).bits, 0) << "the neighbour cell stays dark";
}

INSTANTIATE_TEST_SUITE_P(Cells, BrailleDot,
                         ::testing::Values(DotCase{8, 0, 0, 0x01}, DotCase{8, 3, 1, 0x01}, DotCase{8, 0, 2, 0x02},
                                           DotCase{8, 2, 5, 0x04}, DotCase{8, 1, 7, 0x40}, DotCase{8, 4, 0, 0x08},
                                           DotCase{8, 7, 3, 0x10}, DotCase{8, 5, 4, 0x20}, DotCase{8, 7, 7, 0x80},
                                           // 14 pixel rows: dot rows 0-2, 3-6, 7-9, 10-13.
                                           DotCase{14, 0, 2, 0x01}, DotCase{14, 0, 3, 0x02}, DotCase{14, 0, 6, 0x02},
                                           DotCase{14, 4, 7, 0x20}, DotCase{14, 4, 9, 0x20}, DotCase{14, 7, 10, 0x80},
                                           DotCase{14, 3, 13, 0x40}),
                         DotName);

TEST(BrailleDots, DominantColourWinsTiesGoHigher) {
  ScreenModel model = GraphicsModel(8);
  Framebuffer& fb = model.framebuffer;
  fb.At(0, 0) = 4;
  fb.At(1, 0) = 4;
  fb.At(2, 0) = 4;
  fb.At(5, 5) = 12;
  fb.At(6, 6) = 12;
  EXPECT_EQ(DotsOfCell(fb, 8, 1, 1).colour, 4);
  fb.At(7, 7) = 12;
  EXPECT_EQ(DotsOfCell(fb, 8, 1, 1).colour, 12);
  EXPECT_EQ(DotsOfCell(fb, 8, 1, 1).bits, 0x01 | 0x20 | 0x80);
}

TEST(BraillePicture, OnePixelLinesStayVisibleInEveryCell) {
  ScreenModel model = GraphicsModel(9);
  for (int x = 0; x < 640; ++x) model.framebuffer.At(x, 300) = 15;  // row 22, pixel row 6 of 14
  for (int y = 0; y < 350; ++y) model.framebuffer.At(639, y) = 2;   // column 80, rightmost pixel
  const auto picture = BraillePicture(model);
  for (int col = 1; col < kCols; ++col) {
    const PictureCell& cell = picture[21 * kCols + (col - 1)];
    EXPECT_EQ(cell.ch, U'\u2800' + (0x02 | 0x10)) << "column " << col;
    EXPECT_EQ(cell.fg, 15);
  }
  for (int row = 1; row <= kRows; ++row) {
    const PictureCell& cell = picture[(row - 1) * kCols + 79];
    EXPECT_NE(cell.ch, U' ') << "row " << row;
    EXPECT_EQ(cell.ch & 0x38u, 0x38u) << "row " << row;  // the right dot column
  }
  EXPECT_EQ(picture[0].ch, U' ');
}

TEST(BraillePicture, PrintedCharactersShowAsText) {
  ScreenModel model = GraphicsModel(8);
  for (int y = 8; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) model.framebuffer.At(x, y) = 5;  // under row 2, columns 1-4
  }
  model.At(2, 1) = {'F', 14, 1, true};
  model.At(2, 2) = {' ', 14, 1, true};                      // a printed blank shows the picture
  model.At(2, 3) = {'x', 14, 1, false};                     // a character left from the text screen does not
  model.At(2, 4) = {static_cast<char>(0xC4), 28, 0, true};  // PC box-drawing line, blinking
  const auto picture = BraillePicture(model);
  const PictureCell* row = &picture[kCols];
  EXPECT_EQ(row[0].ch, U'F');
  EXPECT_EQ(row[0].fg, 14);
  EXPECT_EQ(row[0].bg, 1);
  EXPECT_TRUE(row[0].text);
  EXPECT_EQ(row[1].ch, U'\u28FF');
  EXPECT_EQ(row[1].fg, 5);
  EXPECT_FALSE(row[1].text);
  EXPECT_EQ(row[2].ch, U'\u28FF');
  EXPECT_EQ(row[3].ch, U'\u2500');
  EXPECT_EQ(row[3].fg, 28);
}

TEST(BraillePicture, ModeTwoShowsWhite) {
  ScreenModel model = GraphicsModel(2);
  model.framebuffer.At(0, 0) = 1;
  EXPECT_EQ(BraillePicture(model)[0].fg, 15);
  EXPECT_EQ(TextColourOfIndex(8, 6), 6);
}

// The ASCII picture keeps the parts of a plot apart, one character a cell
// by the shape of its pixels, in the colour of that shape.
TEST(TextPicture, KeepsCurveGridAxesAndBarsApart) {
  ScreenModel model = GraphicsModel(9);
  Framebuffer& fb = model.framebuffer;
  const auto cell = [](int row, int col) { return std::pair{(col - 1) * 8, (row - 1) * 14}; };
  // Row 3: a solid axis across columns 1-10, a dotted grid line across 11-20.
  for (int x = 0; x < 80; ++x) fb.At(x, 2 * 14 + 7) = 15;
  for (int x = 80; x < 160; x += 2) fb.At(x, 2 * 14 + 7) = 7;
  // Column 30: a solid line down rows 5-8, a dotted one down rows 9-12.
  for (int y = 4 * 14; y < 8 * 14; ++y) fb.At(29 * 8 + 3, y) = 15;
  for (int y = 8 * 14; y < 12 * 14; y += 3) fb.At(29 * 8 + 3, y) = 7;
  // Row 15, columns 40-42: a filled bar; row 18, columns 50-54: a diagonal curve.
  for (int y = 14 * 14; y < 15 * 14; ++y) {
    for (int x = 39 * 8; x < 42 * 8; ++x) fb.At(x, y) = 4;
  }
  for (int i = 0; i < 40; ++i) fb.At(49 * 8 + i, 17 * 14 + i * 13 / 39) = 12;
  // Where the curve crosses the solid axis, the curve shows.
  for (int x = 0; x < 8; ++x) fb.At(cell(3, 5).first + x, cell(3, 5).second + x) = 12;
  // A caption printed at row 20.
  model.At(20, 10) = {'Q', 14, 0, true};
  const auto picture = TextPicture(model);
  const auto at = [&](int row, int col) { return picture[static_cast<std::size_t>(row - 1) * kCols + (col - 1)]; };
  struct Expect {
    int row, col;
    char32_t ch;
    int fg;
  };
  for (const Expect& e : {Expect{3, 2, U'-', 15}, Expect{3, 15, U'.', 7}, Expect{6, 30, U'|', 15},
                          Expect{10, 30, U':', 7}, Expect{15, 41, U'#', 4}, Expect{18, 52, U'*', 12},
                          Expect{3, 5, U'*', 12}, Expect{20, 10, U'Q', 14}, Expect{1, 1, U' ', 7}}) {
    EXPECT_EQ(at(e.row, e.col).ch, e.ch) << e.row << "," << e.col;
    if (e.ch != U' ') {
      EXPECT_EQ(at(e.row, e.col).fg, e.fg) << e.row << "," << e.col;
    }
  }
  for (const auto& c : picture) EXPECT_LT(c.ch, 0x80u) << "only ASCII";
}

// On the two-colour screen a printed text shows in the one foreground
// colour, as the lines do.
TEST(BraillePicture, TextOnTheTwoColourScreenIsTheForegroundColour) {
  for (int mode : {2, 8}) {
    ScreenModel model = GraphicsModel(mode);
    model.At(4, 4) = {'A', 1, 0, true};
    model.framebuffer.At(0, 0) = 1;
    const auto braille = BraillePicture(model);
    const auto text = TextPicture(model);
    const int want = mode == 2 ? 15 : 1;
    EXPECT_EQ(braille[3 * kCols + 3].fg, want) << mode;
    EXPECT_EQ(text[3 * kCols + 3].fg, want) << mode;
    EXPECT_EQ(braille[0].fg, TextColourOfIndex(mode, 1)) << mode;
  }
}

// The words picture: nothing of the pixels, the printed characters where
// they stand, the description from row 2, column 3 on the rows free of
// them, never below row 21.
TEST(WordsPicture, TheDescriptionTakesThePicturesRowsAroundTheCaptions) {
  ScreenModel model = GraphicsModel(9);
  for (auto& pixel : model.framebuffer.pixels) pixel = 15;  // a picture everywhere
  const auto print = [&model](int row, int col, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      Cell& cell = model.At(row, col + static_cast<int>(i));
      cell.ch = text[i];
      cell.written = true;
    }
  };
  print(1, 30, "Fourier Amplitudes");
  print(3, 2, "Mag");
  print(22, 4, "Caption");
  for (int i = 1; i <= 25; ++i) model.description.push_back("Line " + std::to_string(i) + ".");
  const auto picture = WordsPicture(model, true);
  auto rowText = [&picture](int row) {
    std::u32string text;
    for (int col = 1; col <= kCols; ++col) text += picture[static_cast<std::size_t>(row - 1) * kCols + (col - 1)].ch;
    return std::string(text.begin(), text.end()).substr(0, text.find_last_not_of(U' ') + 1);
  };
  EXPECT_EQ(rowText(1), std::string(29, ' ') + "Fourier Amplitudes");
  EXPECT_EQ(rowText(2), "  Line 1.");
  EXPECT_EQ(rowText(3), " Mag");  // a printed row is left to its characters
  EXPECT_EQ(rowText(4), "  Line 2.");
  EXPECT_EQ(rowText(21), "  Line 19.");  // the last row the description may take
  EXPECT_EQ(rowText(22), "   Caption");
  EXPECT_EQ(rowText(23), "");
  // A screen nobody described says so in a line of its mode.
  model.description.clear();
  const auto plain = WordsPicture(model, false);
  std::string second;
  for (int col = 3; col <= 50; ++col) second += static_cast<char>(plain[kCols + col - 1].ch);
  EXPECT_EQ(second, "A picture on the graphics screen of 640 by 350 p");
}

}  // namespace
}  // namespace qx
