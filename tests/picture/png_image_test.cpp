// The PNG form of palette pictures: every pixel keeps its colour at every
// depth the encoder packs it in, with the whole palette or only the colours
// in use.
#include "picture/png_image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/png_bytes.h"

namespace qx {
namespace {

// Every pixel at every bit depth, in rows of every length the packing
// treats apart (whole and partial groups of 8 and 16 pixels, an odd tail),
// with pixel values past the palette folded into it; with the whole palette
// and with only the colours in use, in pictures of many colours and of
// three (one of them a value past the palette) with a row repeated.
TEST(PngTest, EveryPixelKeepsItsColourAtEveryDepth) {
  std::vector<Rgb> palette(256);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
  }
  for (const PngColours kept : {PngColours::kWhole, PngColours::kUsed}) {
    for (const bool few : {false, true}) {
      for (const std::size_t colours : {2u, 4u, 16u, 256u}) {
        for (const int widthPx : {1, 3, 7, 8, 15, 16, 17, 31, 33, 640}) {
          SCOPED_TRACE(std::string(kept == PngColours::kUsed ? "the colours in use, " : "the whole palette, ") +
                       (few ? "three colours, " : "many colours, ") + std::to_string(colours) + " in the palette, " +
                       std::to_string(widthPx) + " pixels across");
          const int heightPx = 4;
          std::vector<std::uint8_t> pixels(static_cast<std::size_t>(widthPx) * heightPx);
          for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::size_t x = i % static_cast<std::size_t>(widthPx);
            const std::size_t y = i / static_cast<std::size_t>(widthPx);
            const std::uint8_t three[] = {1, 0, static_cast<std::uint8_t>(colours + 1)};
            pixels[i] = few ? three[(x * 7 / 5 + (y == 3 ? 1 : 0)) % 3] : static_cast<std::uint8_t>(i * 37 + i / 5);
          }
          const IndexedImage image{widthPx, heightPx, pixels, std::span<const Rgb>(palette).first(colours), {}};
          const std::string bytes = EncodePng(image, PngCompression::kQuick, kept);
          ASSERT_GT(bytes.size(), 25u);
          // The bits a pixel of the file (its header's) are those of the
          // palette, or those the colours in use need.
          std::set<int> inUse;
          for (const std::uint8_t pixel : pixels) inUse.insert(pixel & static_cast<int>(colours - 1));
          const auto depthFor = [](std::size_t count) { return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8; };
          EXPECT_EQ(static_cast<unsigned char>(bytes[24]),
                    kept == PngColours::kUsed ? depthFor(inUse.size()) : depthFor(colours));
          int gotWidth = 0;
          int gotHeight = 0;
          const std::vector<std::uint8_t> rgb = test::DecodeRgb(bytes, gotWidth, gotHeight);
          ASSERT_EQ(rgb.size(), pixels.size() * 3);
          for (std::size_t i = 0; i < pixels.size(); ++i) {
            const Rgb want = palette[pixels[i] & (colours - 1)];
            ASSERT_EQ(std::vector<int>({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}),
                      std::vector<int>({want.r, want.g, want.b}))
                << "pixel " << i % widthPx << "," << i / widthPx << " of value " << int{pixels[i]};
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qx
