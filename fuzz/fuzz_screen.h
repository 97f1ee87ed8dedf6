// A graphics screen made of fuzz input: one of the modes 2, 8 and 9, and a
// framebuffer of any size up to the mode's, its pixels the input's bytes
// (as many as there are; the rest 0).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "services/screen_model.h"

struct FuzzedScreen {
  int mode = 0;
  qx::Framebuffer fb;
};

inline FuzzedScreen ConsumeScreen(FuzzedDataProvider& input) {
  constexpr int kModes[] = {2, 8, 9};
  FuzzedScreen screen;
  screen.mode = kModes[input.ConsumeIntegralInRange<int>(0, 2)];
  const qx::ModeSize size = qx::SizeOfMode(screen.mode);
  qx::Framebuffer& fb = screen.fb;
  fb.widthPx = input.ConsumeIntegralInRange<int>(1, size.widthPx);
  fb.heightPx = input.ConsumeIntegralInRange<int>(1, size.heightPx);
  fb.pixels = input.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(fb.widthPx) * fb.heightPx);
  fb.pixels.resize(static_cast<std::size_t>(fb.widthPx) * fb.heightPx, 0);
  return screen;
}
