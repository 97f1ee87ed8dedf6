// Sounds of 16-bit samples and their WAV form, for the sound of a series
// kept with its screen. The file is made in memory, so that it is created
// on disk as every kept file is (never replacing one).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qx {

// The 44-byte header of a RIFF WAVE file of one channel of sampleCount
// 16-bit PCM samples at rateHz (RIFF, "fmt " and "data" chunks, nothing
// else), the samples to follow it; empty when they would not fit in the
// 4 GiB a RIFF file can hold.
std::string WavHeader(std::size_t sampleCount, int rateHz);

// Appends samples to a WAV file's bytes as its data chunk holds them:
// 16 bits each, little-endian.
void AppendWavSamples(std::string& wav, std::span<const std::int16_t> samples);

// The whole file: the header, then the samples; empty as WavHeader is.
std::string EncodeWav(std::span<const std::int16_t> samples, int rateHz);

}  // namespace qx
