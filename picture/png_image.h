// Pictures of palette indices, as the graphics screens hold them, and their
// PNG form. Knows nothing of screens or modes: the screen's owner says
// which colours and which pixel shape a picture has.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qx {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// The shape of one pixel as the pixels per unit of length across and down
// (a PNG pHYs ratio).
struct PixelAspect {
  int acrossPerUnit;
  int downPerUnit;
};

// widthPx x heightPx palette indices, row-major. A palette has 2, 4, 16 or
// 256 colours; a pixel value past its end is folded into it (its low bits).
struct IndexedImage {
  int widthPx = 0;
  int heightPx = 0;
  std::span<const std::uint8_t> pixels;
  std::span<const Rgb> palette;
  // When present, recorded in the file so that viewers show the pixels in
  // their shape.
  std::optional<PixelAspect> aspect;
};

// An image already packed as PNG rows hold it: with a palette of 2, 4, 16
// or 256 colours, 1, 2, 4 or 8 bits a pixel, the leftmost pixel in a byte's
// highest bits, each row starting on a whole byte ((widthPx x bits + 7) / 8
// bytes a row).
struct PackedImage {
  int widthPx = 0;
  int heightPx = 0;
  std::span<const std::uint8_t> rows;
  std::span<const Rgb> palette;
  std::optional<PixelAspect> aspect;
};

// How hard deflate works on a PNG's rows. Quick (zlib's level 3 with a
// smaller hash table) for the files kept with Ctrl-P, where the time counts
// more than a kilobyte; small (level 6) for a picture sent to the terminal
// once a screen, where each byte goes over the wire (on a plot, a fifth
// fewer bytes for about three times the deflating). The pixels are the same.
enum class PngCompression { kQuick, kSmall };

// The PNG bytes of the packed rows; empty when the image has no pixels,
// rows of another length, or a palette of another size.
std::string EncodePackedPng(const PackedImage& image, PngCompression compression = PngCompression::kQuick);

// Which colours a PNG's palette holds: the image's whole palette, or only
// the colours its pixels use (in the palette's order, made up to 2, 4 or
// 16 entries), so that a picture of four colours out of sixteen is stored
// with 2 bits a pixel: half the rows to deflate, a smaller file, the same
// colour at every pixel.
enum class PngColours { kWhole, kUsed };

// The image as PNG bytes with as few bits per pixel as the palette (or the
// colours in use) needs; empty when the image has no pixels, fewer pixels
// than its size, or a palette of another size.
std::string EncodePng(const IndexedImage& image, PngCompression compression = PngCompression::kQuick,
                      PngColours colours = PngColours::kWhole);

}  // namespace qx
