// Reads back a kept sound with libsndfile: its format and its samples,
// scaled to -1 .. 1 of full scale.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace qx::test {

struct WavFile {
  bool read = false;
  int format = 0;  // SF_FORMAT_WAV | SF_FORMAT_PCM_16 for a kept sound
  int channels = 0;
  int rateHz = 0;
  std::vector<double> samples;  // the first channel
};

inline WavFile ReadWavFile(const std::string& path) {
  WavFile wav;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return wav;
  wav.format = info.format;
  wav.channels = info.channels;
  wav.rateHz = info.samplerate;
  std::vector<double> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_double(file, frames.data(), info.frames);
  sf_close(file);
  for (sf_count_t i = 0; i < got; ++i) wav.samples.push_back(frames[static_cast<std::size_t>(i * info.channels)]);
  wav.read = got == info.frames;
  return wav;
}

}  // namespace qx::test
