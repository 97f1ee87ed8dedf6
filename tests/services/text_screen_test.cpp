// The text screen alone, on a model of its own: what the line input builds
// on (the rows counted across scrolls, a cell cleared as if never written,
// the echo of a line taken off again) and the graphics screen's glyphs
// moving with the rows they belong to.
#include "services/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/dialogue_test.h"

namespace qx {
namespace {

TEST(TextScreenTest, ScrollingCountsTheRowsGoneAndABellOnlyRings) {
  ScreenModel model;
  int bells = 0;
  TextScreen text(model, [&] { ++bells; });
  text.Reset(7);
  text.Locate(kRows, 1, std::source_location::current());
  text.Print("last");
  EXPECT_EQ(text.ScrollCount(), 0);
  text.Print("\a");
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(model.cursorCol, 5) << "the bell does not move the cursor";
  text.LineFeed();
  text.LineFeed();
  EXPECT_EQ(text.ScrollCount(), 2);
  EXPECT_EQ(test::TrimmedRow(model, kRows - 2), "last") << test::Dump(model);
  EXPECT_EQ(model.cursorRow, kRows);
}

// An echo taken off follows its characters up when the screen scrolls
// (wrapped past column 80 at the bottom row), clears the whole width of a
// Tab, and leaves alone a character scrolled off the top.
TEST(TextScreenTest, AnEchoIsTakenOffWhereItsCharactersWentAfterAScroll) {
  ScreenModel model;
  TextScreen text(model, [] {});
  text.Reset(7);
  text.Locate(kRows, 79, std::source_location::current());
  text.StartEcho();
  for (char ch : std::string("ab\tc")) text.Echo(ch);
  ASSERT_EQ(text.ScrollCount(), 1);
  EXPECT_EQ(test::TrimmedRow(model, kRows - 1).substr(78), "ab") << test::Dump(model);
  EXPECT_EQ(test::TrimmedRow(model, kRows), "        c") << "the Tab ran to column 9";
  text.EraseEcho();
  text.EraseEcho();
  EXPECT_EQ(test::TrimmedRow(model, kRows), "") << test::Dump(model);
  EXPECT_EQ(model.cursorRow, kRows);
  EXPECT_EQ(model.cursorCol, 1);
  text.EraseEcho();
  EXPECT_EQ(test::TrimmedRow(model, kRows - 1).substr(78), "a");
  EXPECT_EQ(model.cursorRow, kRows - 1);
  EXPECT_EQ(model.cursorCol, 80);

  // A new line's echo; the rest of the old one is forgotten.
  text.StartEcho();
  text.EraseEchoes();
  EXPECT_EQ(test::TrimmedRow(model, kRows - 1).substr(78), "a");
  text.Locate(kRows, 1, std::source_location::current());
  text.Echo('x');
  for (int i = 0; i < kRows; ++i) text.LineFeed();
  text.Locate(10, 5, std::source_location::current());
  text.EraseEchoes();
  EXPECT_EQ(model.cursorRow, 10) << "a character scrolled off the top is gone with it";
  EXPECT_EQ(model.cursorCol, 5);
}

// On a graphics screen a character is drawn and marked as written; a
// scroll moves its pixels up one cell with its row, and a cell cleared is
// blank and unmarked.
TEST(TextScreenTest, OnAGraphicsScreenGlyphsScrollWithTheirRows) {
  ScreenModel model;
  model.mode = 9;
  Graphics graphics;
  graphics.Reset(model.framebuffer, 9);
  TextScreen text(model, [] {});
  text.Reset(graphics.DefaultColour());
  auto litInRow = [&](int row) {
    int lit = 0;
    for (int y = (row - 1) * 14; y < row * 14; ++y) {
      for (int x = 0; x < 8; ++x) lit += model.framebuffer.At(x, y) != 0;
    }
    return lit;
  };
  text.Locate(kRows, 1, std::source_location::current());
  text.Put('A');
  const int litA = litInRow(kRows);
  ASSERT_GT(litA, 0);
  EXPECT_TRUE(model.At(kRows, 1).written);
  text.LineFeed();
  EXPECT_EQ(litInRow(kRows - 1), litA) << "the glyph moved up with its row";
  EXPECT_EQ(litInRow(kRows), 0);
  EXPECT_EQ(model.At(kRows - 1, 1).ch, 'A');
  text.ClearCell(kRows - 1, 1);
  EXPECT_EQ(litInRow(kRows - 1), 0);
  EXPECT_FALSE(model.At(kRows - 1, 1).written);
}

}  // namespace
}  // namespace qx
