#include "sound/wav_sound.h"

#include <bit>
#include <cstddef>
#include <limits>

namespace qx {

namespace {

// The header is written by hand: linking (or loading) a sound library to
// write 44 bytes cost more than the whole rest of a kept worksheet.
constexpr std::uint32_t kChannels = 1;
constexpr std::uint32_t kBytesPerSample = 2;
constexpr std::size_t kHeaderBytes = 44;

void PutLittleEndian(std::string& bytes, std::uint32_t value, int byteCount) {
  for (int i = 0; i < byteCount; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string WavHeader(std::size_t sampleCount, int rateHz) {
  if (rateHz <= 0 || sampleCount > (std::numeric_limits<std::uint32_t>::max() - kHeaderBytes) / kBytesPerSample) {
    return {};
  }
  const std::size_t dataBytes = sampleCount * kBytesPerSample;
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
  return bytes;
}

void AppendWavSamples(std::string& wav, std::span<const std::int16_t> samples) {
  if constexpr (std::endian::native == std::endian::little) {
    wav.append(reinterpret_cast<const char*>(samples.data()), samples.size() * kBytesPerSample);
  } else {
    const std::size_t at = wav.size();
    wav.resize(at + samples.size() * kBytesPerSample);
    char* to = wav.data() + at;
    for (const std::int16_t sample : samples) {
      const auto value = static_cast<std::uint16_t>(sample);
      *to++ = static_cast<char>(value & 0xff);
      *to++ = static_cast<char>(value >> 8);
    }
  }
}

std::string EncodeWav(std::span<const std::int16_t> samples, int rateHz) {
  std::string wav = WavHeader(samples.size(), rateHz);
  if (!wav.empty()) AppendWavSamples(wav, samples);
  return wav;
}

}  // namespace qx
