#include "picture/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <fstream>
#include <vector>

namespace qx {

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  try {
    out->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void FlushPngBytes(png_structp) {}

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by a longjmp back into this function; only plain
// pointers and ints live in its frame, so nothing is skipped that would need
// a destructor.
bool EncodeIndexedRows(std::string& out, int widthPx, int heightPx, png_bytepp rows, const png_color* palette,
                       int paletteSize, const PixelAspect* aspect) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, AppendPngBytes, FlushPngBytes);
  // The smallest form for a screen of few colours: as few bits per pixel as
  // the palette needs, no row filters (they only help photographs), and
  // zlib's best compression.
  const int bitDepth = paletteSize <= 2 ? 1 : paletteSize <= 4 ? 2 : paletteSize <= 16 ? 4 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(widthPx), static_cast<png_uint_32>(heightPx), bitDepth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, paletteSize);
  if (aspect != nullptr) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(aspect->acrossPerUnit),
                 static_cast<png_uint_32>(aspect->downPerUnit), PNG_RESOLUTION_UNKNOWN);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  if (bitDepth < 8) png_set_packing(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool PaletteSizeFits(std::size_t size) { return size == 2 || size == 4 || size == 16 || size == 256; }

}  // namespace

std::string EncodePng(const IndexedImage& image) {
  if (image.widthPx <= 0 || image.heightPx <= 0 || !PaletteSizeFits(image.palette.size())) return {};
  const std::size_t count = static_cast<std::size_t>(image.widthPx) * static_cast<std::size_t>(image.heightPx);
  if (image.pixels.size() != count) return {};
  const int paletteSize = static_cast<int>(image.palette.size());
  std::vector<png_color> palette(image.palette.size());
  std::transform(image.palette.begin(), image.palette.end(), palette.begin(), [](Rgb colour) {
    return png_color{colour.r, colour.g, colour.b};
  });

  const auto highest = static_cast<std::uint8_t>(paletteSize - 1);
  std::vector<png_byte> pixels(count);
  std::transform(image.pixels.begin(), image.pixels.end(), pixels.begin(),
                 [highest](std::uint8_t p) { return static_cast<png_byte>(p & highest); });
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.heightPx));
  for (int y = 0; y < image.heightPx; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * image.widthPx;

  std::string out;
  const PixelAspect* aspect = image.aspect ? &*image.aspect : nullptr;
  if (!EncodeIndexedRows(out, image.widthPx, image.heightPx, rows.data(), palette.data(), paletteSize, aspect)) {
    return {};
  }
  return out;
}

bool WritePng(const IndexedImage& image, const std::string& path) {
  const std::string bytes = EncodePng(image);
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

}  // namespace qx
