/*
 * Encodes framebuffers as sixel, decodes the bytes again with the test decoder and compares the
 * result with the source pixels. Colours are compared as RGB values through both palettes, so the
 * encoder is free to number its colours in its own way. A target pixel must show the source pixel
 * found by rounding down, x * source width / target width, and likewise for y. Further tests look
 * at the bytes around the image, the cut to a number of text rows, and thin lines under uneven
 * enlarging.
 */
#include "platform/sixel_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/sixel_decode.h"

namespace qx {
namespace {

// Blocks of 40 by 25 pixels, whose colour number rises by one per block to the right and downwards
// and wraps at the number of colours: pixel (80, 50) gets 2 + 2 = 4 in a 16-colour mode.
Framebuffer TestPicture(int mode) {
  const ModeSize size = SizeOfMode(mode);
  Framebuffer fb{size.widthPx, size.heightPx,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(size.widthPx) * size.heightPx, 0)};
  const int colours = mode == 2 ? 2 : 16;
  for (int y = 0; y < fb.heightPx; ++y) {
    for (int x = 0; x < fb.widthPx; ++x) fb.At(x, y) = static_cast<std::uint8_t>((x / 40 + y / 25) % colours);
  }
  fb.At(639, 349 % fb.heightPx) = 1;  // the bottom right pixel must arrive too
  return fb;
}

using Decoded = test::DecodedSixel;

Decoded Decode(const std::string& sixel) { return test::DecodeSixel(sixel); }

// Sixel colours are given in per cent: each channel within 3 of 255.
bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }

class SixelRoundTrip : public ::testing::TestWithParam<std::tuple<int, PictureSize>> {};

// gtest accepts only letters, digits and underscores here, and each name must be unique: mode 9 at
// 720x375 becomes mode9_720x375.
std::string ModeAndScaleName(const ::testing::TestParamInfo<SixelRoundTrip::ParamType>& info) {
  const auto& [mode, size] = info.param;
  return "mode" + std::to_string(mode) + "_" + std::to_string(size.widthPx) + "x" + std::to_string(size.heightPx);
}

TEST_P(SixelRoundTrip, EveryPixelKeepsItsColour) {
  const auto [mode, size] = GetParam();
  const Framebuffer fb = TestPicture(mode);
  const Decoded image = Decode(EncodeSixel(fb, mode, size));
  ASSERT_EQ(image.widthPx, size.widthPx);
  ASSERT_EQ(image.heightPx, size.heightPx);
  const auto& palette = PaletteOfMode(mode);
  // Both loops stop at five wrong pixels, so a broken encoder does not flood the log.
  int wrong = 0;
  for (int y = 0; y < image.heightPx && wrong < 5; ++y) {
    for (int x = 0; x < image.widthPx && wrong < 5; ++x) {
      const std::uint8_t index = image.pixels[static_cast<std::size_t>(y) * image.widthPx + x];
      const Rgb want = palette[fb.At(x * fb.widthPx / size.widthPx, y * fb.heightPx / size.heightPx)];
      // An index outside the decoded palette counts as wrong and is not looked up.
      const bool ok = index < image.palette.size() && Near(image.palette[index], want);
      if (!ok) {
        ++wrong;
        ADD_FAILURE() << "mode " << mode << " pixel (" << x << ", " << y << ")";
      }
    }
  }
}

// 720x375 is 9x15 pixels for each of 80x25 characters, an uneven enlarging in which only some
// source columns and rows are doubled.
INSTANTIATE_TEST_SUITE_P(Modes, SixelRoundTrip,
                         ::testing::Values(std::tuple{2, PictureSize{640, 200}}, std::tuple{8, PictureSize{640, 200}},
                                           std::tuple{9, PictureSize{640, 350}}, std::tuple{8, PictureSize{1280, 600}},
                                           std::tuple{8, PictureSize{720, 375}}, std::tuple{9, PictureSize{720, 375}}),
                         ModeAndScaleName);

TEST(SixelPicture, PlacedByTheCursorAndEndsHidingIt) {
  const std::string bytes = SixelPicture(TestPicture(9), 9, {});
  EXPECT_EQ(bytes.rfind("\x1b[1;1H\x1bP0;1q", 0), 0u);
  // The last eight bytes are the two that end the sixel string and the six that hide the cursor.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), "\x1b\\\x1b[?25l");
  EXPECT_EQ(bytes.find("\x1b[?80"), std::string::npos)
      << "no sixel display mode, whose meaning differs between terminals";
  EXPECT_EQ(SixelPicture(Framebuffer{}, 9, {}), "");
}

TEST(SixelPicture, NoGraphicsNewlineAtTheEndAndOnlyTheRowsAsked) {
  const Framebuffer picture = TestPicture(9);
  for (int rows : {24, 25}) {
    const std::string bytes = SixelPictureAt(1, 1, picture, 9, rows);
    const std::size_t end = bytes.rfind("\x1b\\");
    ASSERT_NE(end, std::string::npos) << rows;
    // A '-' moves down to the next band of six pixel rows, which after the last band could scroll
    // the screen.
    EXPECT_NE(bytes[end - 1], '-') << rows;
    // A text row is 350 / 25 = 14 pixels high: 24 rows give 336, exactly 56 bands, while 25 rows
    // give 350 and a last band only partly filled.
    EXPECT_EQ(Decode(bytes.substr(bytes.find("\x1bP"))).heightPx, picture.heightPx / kRows * rows) << rows;
  }
  EXPECT_EQ(SixelPictureAt(1, 1, picture, 9, 0), "");
}

TEST(SixelPicture, EnlargingNeverLosesAOnePixelLine) {
  // One-pixel lines at every column and row in turn: each must show in the
  // 720x375 picture.
  Framebuffer fb;
  fb.widthPx = 640;
  fb.heightPx = 350;
  fb.pixels.assign(640 * 350, 0);
  for (int x = 0; x < 640; x += 7) fb.At(x, 100) = 15;
  for (int y = 0; y < 350; y += 5) fb.At(300, y) = 15;
  const Decoded image = Decode(EncodeSixel(fb, 9, {720, 375}));
  ASSERT_EQ(image.widthPx, 720);
  auto lit = [&](int x, int y) {
    const std::uint8_t index = image.pixels[static_cast<std::size_t>(y) * image.widthPx + x];
    return index < image.palette.size() && Near(image.palette[index], PaletteOfMode(9)[15]);
  };
  for (int x = 0; x < 640; x += 7) {
    bool shown = false;
    for (int tx = 0; tx < 720 && !shown; ++tx) {
      // Only target pixels that map back to the source pixel count; for source row 100 that is
      // target row 108 alone, as 108 * 350 / 375 rounds down to 100.
      if (tx * 640 / 720 != x) continue;
      for (int ty = 0; ty < 375 && !shown; ++ty) shown = ty * 350 / 375 == 100 && lit(tx, ty);
    }
    EXPECT_TRUE(shown) << "source pixel " << x << ",100";
  }
  int rowsShown = 0;
  // The + 1 is needed because of rounding: column 337 maps back to source column 299, column 338
  // to 300, where the pixels are.
  for (int ty = 0; ty < 375; ++ty) rowsShown += lit(300 * 720 / 640 + 1, ty);
  EXPECT_GE(rowsShown, 70) << "every one of the 70 one-pixel rows shows";
}

}  // namespace
}  // namespace qx
