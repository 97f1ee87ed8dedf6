// Golden pictures: a graphics screen compared pixel for pixel with a PNG
// file kept in tests/golden/. When they differ, the screen's picture is
// written beside the golden one as <name>.new.png and the failure says how
// many pixels differ and where the first is. With QX_UPDATE_GOLDEN set
// (and not "0"), a picture that differs replaces the golden one instead:
// the way to accept a deliberate change.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "services/screen_model.h"
#include "support/palettes.h"
#include "support/png_bytes.h"
#include "support/png_file.h"

namespace qx::test {

inline std::filesystem::path GoldenFolder() { return std::filesystem::path(QX_SOURCE_DIR) / "tests" / "golden"; }

inline bool UpdatingGoldenPictures() {
  const char* update = std::getenv("QX_UPDATE_GOLDEN");
  return update != nullptr && *update != '\0' && std::string(update) != "0";
}

inline std::string HexOfColour(const Rgb& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return text;
}

// Empty when golden shows exactly the framebuffer of mode: the same size,
// the mode's colours as its palette, the same colour at every pixel.
// Otherwise what differs.
inline std::string GoldenDifference(const PngFile& golden, const Framebuffer& fb, int mode) {
  if (!golden.read) return "the golden picture cannot be read";
  if (golden.widthPx != fb.widthPx || golden.heightPx != fb.heightPx) {
    return "the golden picture is " + std::to_string(golden.widthPx) + "x" + std::to_string(golden.heightPx) +
           ", the screen " + std::to_string(fb.widthPx) + "x" + std::to_string(fb.heightPx);
  }
  const std::span<const Rgb> colours = ColoursOfMode(mode);
  if (golden.palette.size() != colours.size()) {
    return "the golden picture has " + std::to_string(golden.palette.size()) + " colours, screen " +
           std::to_string(mode) + " has " + std::to_string(colours.size());
  }
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (!SameColour(golden.palette[i], colours[i])) {
      return "colour " + std::to_string(i) + " of the golden picture is " + HexOfColour(golden.palette[i]) +
             ", of screen " + std::to_string(mode) + " " + HexOfColour(colours[i]);
    }
  }
  long differing = 0;
  std::string first;
  for (int y = 0; y < fb.heightPx; ++y) {
    for (int x = 0; x < fb.widthPx; ++x) {
      const std::uint8_t want = golden.indices[static_cast<std::size_t>(y) * fb.widthPx + x];
      const std::uint8_t got = fb.At(x, y);
      if (want < colours.size() && got < colours.size() && SameColour(colours[want], colours[got])) continue;
      if (differing++ == 0) {
        first = "the first at " + std::to_string(x) + "," + std::to_string(y) + ": colour " + std::to_string(want) +
                " in the golden picture, " + std::to_string(got) + " on the screen";
      }
    }
  }
  if (differing == 0) return {};
  return std::to_string(differing) + (differing == 1 ? " pixel differs, " : " pixels differ, ") + first;
}

// Compares the framebuffer of mode with the golden picture name (without
// ".png"). A <name>.new.png left by an earlier failure is removed first, so
// a passing test leaves nothing behind.
inline ::testing::AssertionResult MatchesGoldenPicture(const Framebuffer& fb, int mode, const std::string& name) {
  const std::filesystem::path golden = GoldenFolder() / (name + ".png");
  const std::filesystem::path fresh = GoldenFolder() / (name + ".new.png");
  std::error_code ignored;
  std::filesystem::remove(fresh, ignored);
  const std::string difference = std::filesystem::exists(golden)
                                     ? GoldenDifference(ReadPngFile(golden.string()), fb, mode)
                                     : "there is no golden picture " + golden.string();
  if (difference.empty()) return ::testing::AssertionSuccess();

  // The pixel shape is recorded so that viewers show the 4:3 screen.
  IndexedImage image = ImageOfFramebuffer(fb, mode);
  image.aspect = PixelAspectOfMode(mode);
  if (UpdatingGoldenPictures()) {
    if (!WritePngFile(image, golden.string())) return ::testing::AssertionFailure() << "cannot write " << golden;
    std::printf("golden picture %s updated: %s\n", name.c_str(), difference.c_str());
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << name << ": " << difference << "; ";
  if (WritePngFile(image, fresh.string())) {
    failure << "the screen's picture is " << fresh.string() << " (QX_UPDATE_GOLDEN=1 accepts it)";
  } else {
    failure << "the screen's picture could not be written to " << fresh.string();
  }
  return failure;
}

}  // namespace qx::test
