// The PNG form of palette pictures: every pixel keeps its colour at every
// depth the encoder packs it in.
#include "picture/png_image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/png_bytes.h"

namespace qx {
namespace {

// Every pixel at every bit depth, in rows of every length the packing
// treats apart (whole and partial groups of 8 and 16 pixels, an odd tail),
// with pixel values past the palette folded into it.
TEST(PngTest, EveryPixelKeepsItsColourAtEveryDepth) {
  std::vector<Rgb> palette(256);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
  }
  for (const std::size_t colours : {2u, 4u, 16u, 256u}) {
    for (const int widthPx : {1, 3, 7, 8, 15, 16, 17, 31, 33, 640}) {
      SCOPED_TRACE(std::to_string(colours) + " colours, " + std::to_string(widthPx) + " pixels across");
      const int heightPx = 3;
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(widthPx) * heightPx);
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
      const IndexedImage image{widthPx, heightPx, pixels, std::span<const Rgb>(palette).first(colours), {}};
      int gotWidth = 0;
      int gotHeight = 0;
      const std::vector<std::uint8_t> rgb = test::DecodeRgb(EncodePng(image), gotWidth, gotHeight);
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

}  // namespace
}  // namespace qx
