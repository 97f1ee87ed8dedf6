// The sixel encoder given any framebuffer of any size in modes 2, 8 and 9,
// at native size or scaled, with every colour sent or black left to what
// the terminal shows: it does not fail, what it gives is one DCS string
// (ESC P ... ESC \), and libsixel decodes it back to the same pixels in the
// mode's colours (a black pixel left out decodes as not set).
#include <fuzzer/FuzzedDataProvider.h>
#include <sixel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_screen.h"
#include "platform/picture_scale.h"
#include "platform/sixel_image.h"
#include "services/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  auto [mode, fb] = ConsumeScreen(input);
  const qx::ModeSize screen = qx::SizeOfMode(mode);
  // Up to twice the screen: the enlargement onto a terminal's cells.
  qx::PictureSize enlarged{input.ConsumeIntegralInRange<int>(0, 2 * screen.widthPx),
                           input.ConsumeIntegralInRange<int>(0, 2 * screen.heightPx)};
  // The console keeps every pixel within the mode's colours.
  for (std::uint8_t& pixel : fb.pixels) pixel &= mode == 2 ? 1 : 15;

  const std::string sixel = qx::EncodeSixel(fb, mode, enlarged);
  FUZZ_CHECK(sixel.size() > 4);
  FUZZ_CHECK(sixel.compare(0, 2, "\x1bP") == 0);
  FUZZ_CHECK(sixel.compare(sixel.size() - 2, 2, "\x1b\\") == 0);
  FUZZ_CHECK(sixel.find("\x1b\\") == sixel.size() - 2);

  // The picture as sent, then decoded again.
  const bool blackLeftOut = input.ConsumeBool();
  const qx::Framebuffer sent = enlarged.widthPx > 0 && enlarged.heightPx > 0 ? qx::ScaledPicture(fb, enlarged) : fb;
  std::string image = qx::EncodeSixelImage(sent, mode, blackLeftOut ? std::optional<std::uint8_t>(0) : std::nullopt);
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  FUZZ_CHECK(
      !SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(image.data()), static_cast<int>(image.size()),
                                     &pixels, &width, &height, &palette, &colours, nullptr)));
  const bool nothingSent = blackLeftOut && std::all_of(sent.pixels.begin(), sent.pixels.end(),
                                                       [](std::uint8_t pixel) { return pixel == 0; });
  if (nothingSent) {
    // Only the raster attributes go, with no colour and no pixel. libsixel
    // gives such an image a size of its own (1x1 when no second band
    // follows); whatever its size, it holds no pixel that is set.
    FUZZ_CHECK(image.find('#') == std::string::npos);
    for (int i = 0; i < width * height; ++i) FUZZ_CHECK(pixels[i] >= colours);
  } else {
    FUZZ_CHECK(width == sent.widthPx && height == sent.heightPx);
    const auto& modeColours = qx::PaletteOfMode(mode);
    for (int i = 0; i < width * height; ++i) {
      const std::uint8_t index = sent.pixels[static_cast<std::size_t>(i)];
      if (blackLeftOut && index == 0) {
        FUZZ_CHECK(pixels[i] >= colours);  // not set: what the terminal shows stays
        continue;
      }
      FUZZ_CHECK(pixels[i] < colours);
      const qx::Rgb want = modeColours[index & 15];
      const unsigned char* got = palette + 3 * pixels[i];
      // Sixel colours travel in per cent.
      FUZZ_CHECK(std::abs(got[0] - want.r) <= 3 && std::abs(got[1] - want.g) <= 3 && std::abs(got[2] - want.b) <= 3);
    }
  }
  std::free(pixels);
  std::free(palette);
  return 0;
}
