// The PNG encoder given any framebuffer of any size in modes 2, 8 and 9:
// the image libpng reads back has the framebuffer's size and, in every
// pixel, the mode's colour of that pixel.
#include <fuzzer/FuzzedDataProvider.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_screen.h"
#include "services/graphics.h"
#include "services/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto [mode, fb] = ConsumeScreen(input);

  const std::string png = qx::EncodePng(qx::ImageOfFramebuffer(fb, mode));
  FUZZ_CHECK(!png.empty());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  FUZZ_CHECK(png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0);
  FUZZ_CHECK(static_cast<int>(image.width) == fb.widthPx && static_cast<int>(image.height) == fb.heightPx);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  FUZZ_CHECK(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0);

  const auto& palette = qx::PaletteOfMode(mode);
  // A pixel beyond the palette shows as its bits within the mode's highest
  // colour, the colour the mode draws with by default.
  qx::Framebuffer scratch;
  qx::Graphics graphics;
  graphics.Reset(scratch, mode);
  const int highest = graphics.DefaultColour();
  for (int y = 0; y < fb.heightPx; ++y) {
    for (int x = 0; x < fb.widthPx; ++x) {
      const qx::Rgb want = palette[fb.At(x, y) & highest];
      const std::uint8_t* got = &rgb[(static_cast<std::size_t>(y) * fb.widthPx + x) * 3];
      FUZZ_CHECK(got[0] == want.r && got[1] == want.g && got[2] == want.b);
    }
  }
  return 0;
}
