#include "platform/kitty_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "picture/png_image.h"

namespace qx {

namespace {

constexpr std::size_t kChunkChars = 4096;
// Compressed RGB is tried for images up to this many pixels (a few rows of
// cells); on whole screens PNG always wins, and deflating a megabyte of
// RGB takes tens of milliseconds.
constexpr std::size_t kMostRgbPixels = 16 * 1024;

// compressBound gives room for the worst case, so the buffer is cut to the real length afterwards.
// An empty result means zlib failed.
std::string Deflated(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return "";
  }
  out.resize(size);
  return out;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group <<= 8;
      if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of n input bytes fills n + 1 characters and '=' pads the rest: the single byte
      // 0x41 makes the group 0x410000 and comes out as "QQ==".
      out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

KittyImageData KittyImageOf(const Framebuffer& image, int mode) {
  if (image.Empty() || !image.Whole()) return {};
  // A whole screen goes once and its bytes count: deflated harder, with
  // only the colours it uses. A patch of a few cells goes at every key:
  // the quickest PNG, to set beside the compressed RGB.
  if (image.pixels.size() > kMostRgbPixels) {
    return {"f=100", EncodePng(ImageOfFramebuffer(image, mode), PngCompression::kSmall, PngColours::kUsed)};
  }
  KittyImageData png{"f=100", EncodePng(ImageOfFramebuffer(image, mode))};
  const auto& palette = PaletteOfMode(mode);
  const int highest = HighestColourOfMode(mode);
  std::string rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (std::uint8_t pixel : image.pixels) {
    const Rgb colour = palette[pixel & highest];
    rgb += static_cast<char>(colour.r);
    rgb += static_cast<char>(colour.g);
    rgb += static_cast<char>(colour.b);
  }
  KittyImageData raw{"f=24,s=" + std::to_string(image.widthPx) + ",v=" + std::to_string(image.heightPx) + ",o=z",
                     Deflated(rgb)};
  if (raw.bytes.empty()) return png;
  if (png.bytes.empty()) return raw;
  return raw.keys.size() + raw.bytes.size() < png.keys.size() + png.bytes.size() ? raw : png;
}

std::string KittyCommand(std::string_view keys, const KittyImageData& image) {
  const std::string payload = Base64(image.bytes);
  std::string out;
  std::size_t at = 0;
  bool first = true;
  // The body runs once even for an empty payload, which still gives a complete command. 5000
  // characters go as 4096 with m=1, then 904 with m=0.
  do {
    const std::string_view chunk = std::string_view(payload).substr(at, kChunkChars);
    at += chunk.size();
    const bool more = at < payload.size();
    out += "\x1b_G";
    if (first) {
      out += keys;
      out += ',';
      out += image.keys;
      out += ',';
    }
    first = false;
    out += more ? "m=1;" : "m=0;";
    out += chunk;
    out += "\x1b\\";
  } while (at < payload.size());
  return out;
}

std::string KittyWholePicture(const KittyImageData& image) { return KittyCommand("a=T,i=1,q=2,C=1,c=80,r=25", image); }

std::string KittyPicture(std::string_view png) { return "\x1b[1;1H" + KittyWholePicture({"f=100", std::string(png)}); }

std::string KittyDeletePictures() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

std::string KittyDeleteImage(int id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

}  // namespace qx
