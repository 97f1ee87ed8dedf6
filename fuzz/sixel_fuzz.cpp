// The sixel encoder given any framebuffer of any size in modes 2, 8 and 9,
// at native size or enlarged: it does not fail, and what it gives is one
// DCS string (ESC P ... ESC \).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/sixel_image.h"
#include "services/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  constexpr int kModes[] = {2, 8, 9};
  const int mode = kModes[input.ConsumeIntegralInRange<int>(0, 2)];
  const qx::ModeSize screen = qx::SizeOfMode(mode);
  qx::Framebuffer fb;
  fb.widthPx = input.ConsumeIntegralInRange<int>(1, screen.widthPx);
  fb.heightPx = input.ConsumeIntegralInRange<int>(1, screen.heightPx);
  // Up to twice the screen: the enlargement onto a terminal's cells.
  qx::PictureSize enlarged{input.ConsumeIntegralInRange<int>(0, 2 * screen.widthPx),
                           input.ConsumeIntegralInRange<int>(0, 2 * screen.heightPx)};
  fb.pixels = input.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(fb.widthPx) * fb.heightPx);
  // The console keeps every pixel within the mode's colours.
  for (std::uint8_t& pixel : fb.pixels) pixel &= mode == 2 ? 1 : 15;
  fb.pixels.resize(static_cast<std::size_t>(fb.widthPx) * fb.heightPx, 0);

  const std::string sixel = qx::EncodeSixel(fb, mode, enlarged);
  FUZZ_CHECK(sixel.size() > 4);
  FUZZ_CHECK(sixel.compare(0, 2, "\x1bP") == 0);
  FUZZ_CHECK(sixel.compare(sixel.size() - 2, 2, "\x1b\\") == 0);
  FUZZ_CHECK(sixel.find("\x1b\\") == sixel.size() - 2);
  return 0;
}
