#include "sound/wav_sound.h"

#include <cstddef>
#include <limits>

namespace qx {

namespace {

// The header written by hand: linking (or loading) a sound library to
// write 44 bytes cost more than the whole rest of a kept worksheet.
void PutLittleEndian(std::string& bytes, std::uint32_t value, int byteCount) {
  for (int i = 0; i < byteCount; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string EncodeWav(const std::vector<std::int16_t>& samples, int rateHz) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBytesPerSample = 2;
  constexpr std::size_t kHeaderBytes = 44;
  const std::size_t dataBytes = samples.size() * kBytesPerSample;
  if (rateHz <= 0 || dataBytes > std::numeric_limits<std::uint32_t>::max() - kHeaderBytes) return {};
  const auto rate = static_cast<std::uint32_t>(rateHz);

  std::string bytes;
  bytes.reserve(kHeaderBytes + dataBytes);
  bytes += "RIFF";
  PutLittleEndian(bytes, static_cast<std::uint32_t>(kHeaderBytes - 8 + dataBytes), 4);
  bytes += "WAVEfmt ";
  PutLittleEndian(bytes, 16, 4);  // the size of the format chunk
  PutLittleEndian(bytes, 1, 2);   // PCM
  PutLittleEndian(bytes, kChannels, 2);
  PutLittleEndian(bytes, rate, 4);
  PutLittleEndian(bytes, rate * kChannels * kBytesPerSample, 4);  // bytes a second
  PutLittleEndian(bytes, kChannels * kBytesPerSample, 2);         // bytes a frame
  PutLittleEndian(bytes, 8 * kBytesPerSample, 2);                 // bits a sample
  bytes += "data";
  PutLittleEndian(bytes, static_cast<std::uint32_t>(dataBytes), 4);
  bytes.resize(kHeaderBytes + dataBytes);
  char* at = bytes.data() + kHeaderBytes;
  for (const std::int16_t sample : samples) {
    const auto value = static_cast<std::uint16_t>(sample);
    *at++ = static_cast<char>(value & 0xff);
    *at++ = static_cast<char>(value >> 8);
  }
  return bytes;
}

}  // namespace qx
