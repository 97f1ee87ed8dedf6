// Sounds of 16-bit samples and their WAV form, for the sound of a series
// kept with its screen. The file is made in memory, so that it is created
// on disk as every kept file is (never replacing one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// A RIFF WAVE file of one channel of 16-bit PCM samples at rateHz, as its
// bytes: the 44-byte header of a plain PCM file (RIFF, "fmt " and "data"
// chunks, nothing else), then the samples, little-endian. Empty when the
// samples would not fit in the 4 GiB a RIFF file can hold.
std::string EncodeWav(const std::vector<std::int16_t>& samples, int rateHz);

}  // namespace qx
