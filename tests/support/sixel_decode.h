// Sixel data decoded by libsixel, for tests that compare what a terminal
// would show with the framebuffer.
#pragma once

#include <sixel.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/screen_model.h"

namespace qx::test {

// The pixels of one image as palette indices. libsixel gives a pixel that
// no band sets an index beyond the palette: with P2=1 the terminal leaves
// what it showed there.
struct DecodedSixel {
  int widthPx = 0;
  int heightPx = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;

  bool Set(std::size_t i) const { return pixels[i] < palette.size(); }
};

// Empty (0x0) when libsixel cannot decode the data.
inline DecodedSixel DecodeSixel(const std::string& sixel) {
  DecodedSixel out;
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int colours = 0;
  std::string copy = sixel;
  if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                                    &pixels, &out.widthPx, &out.heightPx, &palette, &colours, nullptr))) {
    return {};
  }
  out.pixels.assign(pixels, pixels + static_cast<std::size_t>(out.widthPx) * out.heightPx);
  for (int i = 0; i < colours; ++i) out.palette.push_back({palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]});
  std::free(pixels);
  std::free(palette);
  return out;
}

}  // namespace qx::test
