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
  // As few bits per pixel as the palette needs, no row filters (screens of
  // few colours, in long runs and repeated rows, gain nothing by them and the
  // filter search costs more than the deflating), and zlib's level 3 with a
  // smaller hash table: on the program's screens that is a twelfth of the
  // work of level 9 for about 1.5 times the bytes, and smaller than levels 1
  // and 2 or the run-length strategy at the same cost.
  const int bitDepth = BitDepthOf(paletteSize);
  png_set_IHDR(png, info, static_cast<png_uint_32>(widthPx), static_cast<png_uint_32>(heightPx), bitDepth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, paletteSize);
  if (aspect != nullptr) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(aspect->acrossPerUnit),
                 static_cast<png_uint_32>(aspect->downPerUnit), PNG_RESOLUTION_UNKNOWN);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_set_compression_mem_level(png, 6);
  png_write_info(png, info);
  png_write_image(png, rows);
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

// The pixels packed as the PNG rows hold them: bitDepth bits a pixel, the
// leftmost pixel in the high bits, each row starting on a whole byte. A
// pixel value past the palette keeps only its low bits.
std::vector<png_byte> PackedRows(const IndexedImage& image, int bitDepth, std::size_t rowBytes) {
  const int perByte = 8 / bitDepth;
  const auto mask = static_cast<std::uint8_t>((1u << bitDepth) - 1);
  std::vector<png_byte> packed(rowBytes * static_cast<std::size_t>(image.heightPx), 0);
  const std::size_t width = static_cast<std::size_t>(image.widthPx);
  for (int y = 0; y < image.heightPx; ++y) {
    const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(y) * width;
    png_byte* out = packed.data() + static_cast<std::size_t>(y) * rowBytes;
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
  return packed;
}

}  // namespace

std::string EncodePackedPng(const PackedImage& image) {
  if (image.widthPx <= 0 || image.heightPx <= 0 || !PaletteSizeFits(image.palette.size())) return {};
  const int paletteSize = static_cast<int>(image.palette.size());
  const int bitDepth = BitDepthOf(paletteSize);
  const std::size_t rowBytes = (static_cast<std::size_t>(image.widthPx) * bitDepth + 7) / 8;
  if (image.rows.size() != rowBytes * static_cast<std::size_t>(image.heightPx)) return {};
  std::vector<png_color> palette(image.palette.size());
  std::transform(image.palette.begin(), image.palette.end(), palette.begin(), [](Rgb colour) {
    return png_color{colour.r, colour.g, colour.b};
  });
  // libpng reads the rows and never writes them.
  auto* first = const_cast<png_byte*>(image.rows.data());
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.heightPx));
  for (int y = 0; y < image.heightPx; ++y) rows[y] = first + static_cast<std::size_t>(y) * rowBytes;

  std::string out;
  const PixelAspect* aspect = image.aspect ? &*image.aspect : nullptr;
  if (!EncodeIndexedRows(out, image.widthPx, image.heightPx, rows.data(), palette.data(), paletteSize, aspect)) {
    return {};
  }
  return out;
}

std::string EncodePng(const IndexedImage& image) {
  if (image.widthPx <= 0 || image.heightPx <= 0 || !PaletteSizeFits(image.palette.size())) return {};
  const std::size_t count = static_cast<std::size_t>(image.widthPx) * static_cast<std::size_t>(image.heightPx);
  if (image.pixels.size() != count) return {};
  const int bitDepth = BitDepthOf(static_cast<int>(image.palette.size()));
  const std::size_t rowBytes = (static_cast<std::size_t>(image.widthPx) * bitDepth + 7) / 8;
  const std::vector<png_byte> packed = PackedRows(image, bitDepth, rowBytes);
  return EncodePackedPng({image.widthPx, image.heightPx, packed, image.palette, image.aspect});
}

}  // namespace qx
