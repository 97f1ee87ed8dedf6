// Reads back a palette PNG as the programs write it: the size, the palette,
// the colour index of every pixel and the recorded pixel shape (pHYs).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "services/screen_model.h"
#include "support/palettes.h"

namespace qx::test {

struct PngFile {
  bool read = false;
  int widthPx = 0;
  int heightPx = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;  // row-major
  std::vector<std::uint8_t*> rows;    // into indices, for the decoder
  bool hasAspect = false;
  std::uint32_t acrossPerUnit = 0;
  std::uint32_t downPerUnit = 0;

  Rgb ColourAt(int x, int y) const { return palette.at(indices.at(static_cast<std::size_t>(y) * widthPx + x)); }
};

// The bytes of a PNG read from memory by libpng.
struct PngBytes {
  std::string bytes;
  std::size_t pos = 0;
};

inline void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngBytes*>(png_get_io_ptr(png));
  if (source->bytes.size() - source->pos < length) png_error(png, "truncated");
  std::memcpy(out, source->bytes.data() + source->pos, length);
  source->pos += length;
}

// Decodes into result; false for anything but a palette PNG. libpng
// reports errors by a longjmp back here: only plain pointers live in this
// frame, the vectors are resized before rows point into them.
inline bool DecodePng(PngBytes& source, PngFile& result) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) > 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // 1, 2 or 4 bits a pixel are read as one index a byte.
  png_set_packing(png);
  result.widthPx = static_cast<int>(png_get_image_width(png, info));
  result.heightPx = static_cast<int>(png_get_image_height(png, info));
  png_colorp palette = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &palette, &count);
  result.palette.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) result.palette[i] = {palette[i].red, palette[i].green, palette[i].blue};
  png_uint_32 across = 0, down = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &across, &down, &unit) != 0) {
    result.hasAspect = unit == PNG_RESOLUTION_UNKNOWN;
    result.acrossPerUnit = across;
    result.downPerUnit = down;
  }
  result.indices.resize(static_cast<std::size_t>(result.widthPx) * result.heightPx);
  result.rows.resize(static_cast<std::size_t>(result.heightPx));
  for (int y = 0; y < result.heightPx; ++y) {
    result.rows[y] = result.indices.data() + static_cast<std::size_t>(y) * result.widthPx;
  }
  png_read_image(png, result.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

inline PngFile ReadPngFile(const std::string& path) {
  PngBytes source;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  source.bytes = content.str();
  PngFile result;
  result.read = DecodePng(source, result);
  return result;
}

// Empty when the picture shows exactly the framebuffer in the mode's
// colours with the mode's pixel shape; otherwise what differs first.
inline std::string PictureDiffers(const PngFile& picture, const Framebuffer& fb, int mode) {
  if (!picture.read) return "the picture could not be read";
  if (picture.widthPx != fb.widthPx || picture.heightPx != fb.heightPx) {
    return "size " + std::to_string(picture.widthPx) + "x" + std::to_string(picture.heightPx) + ", want " +
           std::to_string(fb.widthPx) + "x" + std::to_string(fb.heightPx);
  }
  const PixelAspect aspect = PixelAspectOfMode(mode);
  if (!picture.hasAspect || picture.acrossPerUnit != static_cast<std::uint32_t>(aspect.acrossPerUnit) ||
      picture.downPerUnit != static_cast<std::uint32_t>(aspect.downPerUnit)) {
    return "no pixel shape or the wrong one";
  }
  const std::span<const Rgb> colours = ColoursOfMode(mode);
  for (int y = 0; y < fb.heightPx; ++y) {
    for (int x = 0; x < fb.widthPx; ++x) {
      const Rgb want = colours[fb.At(x, y)];
      const Rgb got = picture.ColourAt(x, y);
      if (!SameColour(got, want)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
      }
    }
  }
  return {};
}

}  // namespace qx::test
