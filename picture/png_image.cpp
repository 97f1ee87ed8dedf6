#include "picture/png_image.h"

#include <png.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <csetjmp>
#include <vector>

namespace qx {

namespace {

int BitDepthOf(int paletteSize) { return paletteSize <= 2 ? 1 : paletteSize <= 4 ? 2 : paletteSize <= 16 ? 4 : 8; }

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

// Gives the bytes of PNG row y (0 = the top), valid until the next call.
using RowSource = const png_byte* (*)(const void* source, int y);

// libpng reports errors by a longjmp back into this function; only plain
// pointers and ints live in its frame, so nothing is skipped that would need
// a destructor. The rows are asked for one at a time, so that a caller that
// packs them needs room for one row only.
bool EncodeIndexedRows(std::string& out, int widthPx, int heightPx, RowSource rowAt, const void* source,
                       const png_color* palette, int paletteSize, const PixelAspect* aspect,
                       PngCompression compression) {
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
  // As few bits per pixel as the palette needs, no row filters (screens of
  // few colours, in long runs and repeated rows, gain nothing by them and the
  // filter search costs more than the deflating), and zlib's level 3 with a
  // smaller hash table: on the program's screens that is a twelfth of the
  // work of level 9 for about 1.5 times the bytes, and smaller than levels 1
  // and 2 or the run-length strategy at the same cost. Row filters do not
  // pay at the small setting either: on a plot they cost bytes.
  const int bitDepth = BitDepthOf(paletteSize);
  png_set_IHDR(png, info, static_cast<png_uint_32>(widthPx), static_cast<png_uint_32>(heightPx), bitDepth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, paletteSize);
  if (aspect != nullptr) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(aspect->acrossPerUnit),
                 static_cast<png_uint_32>(aspect->downPerUnit), PNG_RESOLUTION_UNKNOWN);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (compression == PngCompression::kQuick) {
    png_set_compression_level(png, 3);
    png_set_compression_mem_level(png, 6);
  } else {
    png_set_compression_level(png, 6);
    png_set_compression_mem_level(png, 8);
  }
  png_write_info(png, info);
  for (int y = 0; y < heightPx; ++y) png_write_row(png, rowAt(source, y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool PaletteSizeFits(std::size_t size) { return size == 2 || size == 4 || size == 16 || size == 256; }

#ifdef __SSE2__
// Each byte with its bits in the opposite order.
constexpr std::array<png_byte, 256> kReversedBits = [] {
  std::array<png_byte, 256> reversed{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) bits |= ((byte >> k) & 1u) << (7 - k);
    reversed[byte] = static_cast<png_byte>(bits);
  }
  return reversed;
}();
#endif

// One row of pixels packed as a PNG row holds them: bitDepth bits a pixel,
// the leftmost pixel in the high bits. A pixel value past the palette keeps
// only its low bits. out has room for the row and is cleared first.
void PackRow(const std::uint8_t* in, std::size_t width, int bitDepth, png_byte* out, std::size_t rowBytes) {
  const int perByte = 8 / bitDepth;
  const auto mask = static_cast<std::uint8_t>((1u << bitDepth) - 1);
  std::fill(out, out + rowBytes, png_byte{0});
  {
    if (bitDepth == 8) {
      std::copy(in, in + width, out);
    } else if (bitDepth == 4) {
      std::size_t x = 0;
#ifdef __SSE2__
      // Sixteen pixels at a time: in each 16-bit lane the even pixel (low
      // byte) moves to the high half of the low byte and the odd one below
      // it; the lanes are then narrowed to bytes.
      for (; x + 16 <= width; x += 16) {
        __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        lanes = _mm_and_si128(lanes, _mm_set1_epi8(0x0F));
        const __m128i even = _mm_and_si128(_mm_slli_epi16(lanes, 4), _mm_set1_epi16(0x00F0));
        const __m128i pairs = _mm_or_si128(even, _mm_srli_epi16(lanes, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x / 2), _mm_packus_epi16(pairs, pairs));
      }
#endif
      if constexpr (std::endian::native == std::endian::little) {
        // Eight pixels at a time as one word, byte k holding pixel x + k:
        // each even byte takes its odd neighbour into its low half, and the
        // four even bytes are gathered into the low half of the word.
        for (; x + 8 <= width; x += 8) {
          std::uint64_t word = 0;
          std::memcpy(&word, in + x, sizeof word);
          word &= 0x0F0F0F0F0F0F0F0F;
          word = ((word << 4) | (word >> 8)) & 0x00FF00FF00FF00FF;
          word = (word | (word >> 8)) & 0x0000FFFF0000FFFF;
          word = word | (word >> 16);
          const auto four = static_cast<std::uint32_t>(word);
          std::memcpy(out + x / 2, &four, sizeof four);
        }
      }
      for (; x + 1 < width; x += 2) out[x / 2] = static_cast<png_byte>((in[x] & 15) << 4 | (in[x + 1] & 15));
      if (x < width) out[x / 2] = static_cast<png_byte>((in[x] & 15) << 4);
    } else {
      std::size_t x = 0;
#ifdef __SSE2__
      if (bitDepth == 1) {
        // Sixteen pixels at a time: each pixel's bit moved to the top of its
        // byte and the sixteen gathered, pixel k in bit k, then each byte's
        // bits reversed so that its first pixel is the highest.
        for (; x + 16 <= width; x += 16) {
          const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
          const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(lanes, 7)));
          out[x / 8] = kReversedBits[bits & 0xFF];
          out[x / 8 + 1] = kReversedBits[bits >> 8];
        }
      }
#endif
      if constexpr (std::endian::native == std::endian::little) {
        if (bitDepth == 2) {
          // Eight pixels at a time as one word, byte k holding pixel x + k:
          // pairs, then pairs of pairs, come together in bytes 0 and 4.
          for (; x + 8 <= width; x += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, in + x, sizeof word);
            word &= 0x0303030303030303;
            word = ((word << 2) | (word >> 8)) & 0x00FF00FF00FF00FF;
            word = ((word << 4) | (word >> 16)) & 0x000000FF000000FF;
            out[x / 4] = static_cast<png_byte>(word);
            out[x / 4 + 1] = static_cast<png_byte>(word >> 32);
          }
        }
      }
      for (; x < width; ++x) {
        const int shift = 8 - bitDepth * (static_cast<int>(x % perByte) + 1);
        out[x / perByte] = static_cast<png_byte>(out[x / perByte] | (in[x] & mask) << shift);
      }
    }
  }
}

// The rows of an image of pixel values, each packed when libpng asks for it.
// With a map, each pixel value is first replaced by map[value] (the slot
// of its colour in a palette of the colours in use).
struct PackingRows {
  const IndexedImage& image;
  int bitDepth;
  std::vector<png_byte> row;
  const std::array<std::uint8_t, 256>* map = nullptr;
  std::vector<std::uint8_t> mapped = {};
};

const png_byte* PackedRowOf(const void* source, int y) {
  auto& rows = *static_cast<PackingRows*>(const_cast<void*>(source));
  const std::size_t width = static_cast<std::size_t>(rows.image.widthPx);
  const std::uint8_t* in = rows.image.pixels.data() + static_cast<std::size_t>(y) * width;
  // A row like the one above (a screen has many) is packed already: libpng
  // only reads the row it is given.
  if (y > 0 && std::memcmp(in, in - width, width) == 0) return rows.row.data();
  if (rows.map != nullptr) {
    // Eight pixels at a time; a run of eight like the last (most of a
    // screen's background) takes the eight slots found for it.
    const std::array<std::uint8_t, 256>& map = *rows.map;
    rows.mapped.resize(width);
    std::size_t x = 0;
    std::uint64_t lastIn = 0;
    std::uint64_t lastOut = 0;
    bool known = false;
    for (; x + 8 <= width; x += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, in + x, sizeof word);
      if (!known || word != lastIn) {
        std::uint64_t slots = 0;
        for (int k = 0; k < 8; ++k) slots |= std::uint64_t{map[(word >> (8 * k)) & 0xFF]} << (8 * k);
        lastIn = word;
        lastOut = slots;
        known = true;
      }
      std::memcpy(rows.mapped.data() + x, &lastOut, sizeof lastOut);
    }
    for (; x < width; ++x) rows.mapped[x] = map[in[x]];
    in = rows.mapped.data();
  }
  PackRow(in, width, rows.bitDepth, rows.row.data(), rows.row.size());
  return rows.row.data();
}

// The rows of an image already packed.
struct ReadyRows {
  const png_byte* first;
  std::size_t rowBytes;
};

const png_byte* ReadyRowOf(const void* source, int y) {
  const auto& rows = *static_cast<const ReadyRows*>(source);
  return rows.first + static_cast<std::size_t>(y) * rows.rowBytes;
}

}  // namespace

namespace {

// The PNG bytes of rows from rowAt, with the palette and pixel shape given.
std::string EncodeRows(int widthPx, int heightPx, std::span<const Rgb> colours, const std::optional<PixelAspect>& shape,
                       RowSource rowAt, const void* source, PngCompression compression) {
  std::vector<png_color> palette(colours.size());
  std::transform(colours.begin(), colours.end(), palette.begin(), [](Rgb colour) {
    return png_color{colour.r, colour.g, colour.b};
  });
  std::string out;
  const PixelAspect* aspect = shape ? &*shape : nullptr;
  if (!EncodeIndexedRows(out, widthPx, heightPx, rowAt, source, palette.data(), static_cast<int>(palette.size()),
                         aspect, compression)) {
    return {};
  }
  return out;
}

std::size_t RowBytesOf(int widthPx, int bitDepth) { return (static_cast<std::size_t>(widthPx) * bitDepth + 7) / 8; }

}  // namespace

std::string EncodePackedPng(const PackedImage& image, PngCompression compression) {
  if (image.widthPx <= 0 || image.heightPx <= 0 || !PaletteSizeFits(image.palette.size())) return {};
  const std::size_t rowBytes = RowBytesOf(image.widthPx, BitDepthOf(static_cast<int>(image.palette.size())));
  if (image.rows.size() != rowBytes * static_cast<std::size_t>(image.heightPx)) return {};
  const ReadyRows rows{image.rows.data(), rowBytes};
  return EncodeRows(image.widthPx, image.heightPx, image.palette, image.aspect, ReadyRowOf, &rows, compression);
}

std::string EncodePng(const IndexedImage& image, PngCompression compression, PngColours colours) {
  if (image.widthPx <= 0 || image.heightPx <= 0 || !PaletteSizeFits(image.palette.size())) return {};
  const std::size_t count = static_cast<std::size_t>(image.widthPx) * static_cast<std::size_t>(image.heightPx);
  if (image.pixels.size() != count) return {};
  const int bitDepth = BitDepthOf(static_cast<int>(image.palette.size()));
  if (colours == PngColours::kUsed) {
    // The colours in use, in the order of the palette, and each pixel
    // value's slot among them; a value past the palette is folded into it.
    const auto fold = static_cast<std::uint8_t>(image.palette.size() - 1);
    std::array<bool, 256> seen{};
    // Eight pixels at a time, skipping a run of eight like the last.
    const std::uint8_t* pixel = image.pixels.data();
    const std::uint8_t* const end = pixel + image.pixels.size();
    std::uint64_t last = 0;
    bool known = false;
    const std::size_t width = static_cast<std::size_t>(image.widthPx);
    for (; end - pixel >= 8; pixel += 8) {
      // A whole row like the one above adds no colour.
      if ((pixel - image.pixels.data()) % static_cast<std::ptrdiff_t>(width) == 0 && pixel != image.pixels.data() &&
          end - pixel >= static_cast<std::ptrdiff_t>(width) && std::memcmp(pixel, pixel - width, width) == 0) {
        pixel += width - 8;
        continue;
      }
      std::uint64_t word = 0;
      std::memcpy(&word, pixel, sizeof word);
      if (known && word == last) continue;
      for (int k = 0; k < 8; ++k) seen[(word >> (8 * k)) & 0xFF] = true;
      last = word;
      known = true;
    }
    for (; pixel != end; ++pixel) seen[*pixel] = true;
    std::array<bool, 256> inUse{};
    for (int value = 0; value < 256; ++value) {
      if (seen[value]) inUse[value & fold] = true;
    }
    std::vector<Rgb> used;
    std::array<std::uint8_t, 256> slotOf{};
    for (std::size_t index = 0; index < image.palette.size(); ++index) {
      if (!inUse[index]) continue;
      slotOf[index] = static_cast<std::uint8_t>(used.size());
      used.push_back(image.palette[index]);
    }
    const int usedDepth = BitDepthOf(static_cast<int>(used.size()));
    if (usedDepth < bitDepth) {
      used.resize(static_cast<std::size_t>(1) << usedDepth);
      std::array<std::uint8_t, 256> map{};
      for (int value = 0; value < 256; ++value) map[value] = slotOf[value & fold];
      PackingRows rows{image, usedDepth, std::vector<png_byte>(RowBytesOf(image.widthPx, usedDepth)), &map};
      return EncodeRows(image.widthPx, image.heightPx, used, image.aspect, PackedRowOf, &rows, compression);
    }
  }
  PackingRows rows{image, bitDepth, std::vector<png_byte>(RowBytesOf(image.widthPx, bitDepth))};
  return EncodeRows(image.widthPx, image.heightPx, image.palette, image.aspect, PackedRowOf, &rows, compression);
}

}  // namespace qx
