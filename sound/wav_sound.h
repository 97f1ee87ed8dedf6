// Sounds of 16-bit samples and their WAV form, for the sound of a series
// kept with its screen. The file is made by libsndfile in memory, so that
// it is created on disk as every kept file is (never replacing one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// A RIFF WAVE file of one channel of 16-bit PCM samples at rateHz, as its
// bytes; empty when libsndfile could not make it.
std::string EncodeWav(const std::vector<std::int16_t>& samples, int rateHz);

// Why no sound can be made on this machine at all, in words naming the
// library and the loader's reason ("libsndfile.so.1 could not be loaded
// (libsndfile.so.1: cannot open shared object file: No such file or
// directory)"); empty when libsndfile is there. Loads it the first time.
std::string SoundLibraryProblem();

}  // namespace qx
