#include "platform/kitty_image.h"

#include <algorithm>
#include <cstdint>

namespace qx {

namespace {
constexpr std::size_t kChunkChars = 4096;
}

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
      out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

std::string KittyPicture(std::string_view png) {
  const std::string payload = Base64(png);
  std::string out = "\x1b[1;1H";
  std::size_t at = 0;
  bool first = true;
  do {
    const std::string_view chunk = std::string_view(payload).substr(at, kChunkChars);
    at += chunk.size();
    const bool more = at < payload.size();
    out += "\x1b_G";
    // The keys of the picture go with the first chunk only.
    if (first) out += "a=T,f=100,t=d,q=2,C=1,c=80,r=25,";
    first = false;
    out += more ? "m=1;" : "m=0;";
    out += chunk;
    out += "\x1b\\";
  } while (at < payload.size());
  return out;
}

std::string KittyDeletePictures() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

}  // namespace qx
