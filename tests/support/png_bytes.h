// PNG bytes for the tests: read back as RGB with libpng's own simplified
// reader, apart from the encoder under test (what a viewer shows of a
// picture), and a picture written to a file to look at.
#pragma once

#include <png.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "picture/png_image.h"

namespace qx::test {

// The pixels of bytes, three bytes a pixel, row-major; empty when libpng
// cannot read them.
inline std::vector<std::uint8_t> DecodeRgb(const std::string& bytes, int& widthPx, int& heightPx) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  widthPx = static_cast<int>(image.width);
  heightPx = static_cast<int>(image.height);
  return rgb;
}

// Writes the PNG bytes of image to path; false when they cannot be made or
// written.
inline bool WritePngFile(const IndexedImage& image, const std::string& path) {
  const std::string bytes = EncodePng(image);
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

}  // namespace qx::test
