// What the screens of a truncated series keep beside their picture and
// text when Ctrl-P is pressed: the sound of the series (QX-NNNN.wav) where
// the series itself is shown (its plot, its amplitude chart), and its
// numbers (QX-NNNN.csv) where numbers of it are shown. Each screen hands
// the keeper copies of the values it was drawn from; the files are made
// only when the screen is kept.
//
// The sound: the harmonics without the average value (a constant, which
// no loudspeaker plays), the fundamental at 220 Hz, for 2 seconds, one
// channel of 16-bit samples at 44,100 a second. Each harmonic sounds with
// the amplitude of its terms in the series, so its loudness follows its
// magnitude; one scale for the whole sound puts its highest peak at -1 dB
// of full scale, so it is never clipped. A few milliseconds of fade at
// both ends keep the loudspeaker from clicking. 220 Hz is A3, a pitch
// every loudspeaker plays (small ones give up below about 150 Hz), whose
// twentieth harmonic, 4400 Hz, is still well heard and far below half the
// sample rate; and 2 seconds are 440 whole periods of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fourier/series_values.h"
#include "services/csv_table.h"
#include "services/screen_keeper.h"

namespace qx {

inline constexpr int kSoundRateHz = 44100;
inline constexpr int kFundamentalHz = 220;
inline constexpr int kSoundSeconds = 2;
// 5 ms: about one period of the fundamental.
inline constexpr int kFadeSamples = 220;
inline constexpr double kSoundPeakDbfs = -1;

// The harmonics of a series: element n holds the coefficients of cos(n t)
// and sin(n t), element 0 is not used.
struct SeriesTerms {
  std::vector<float> cosineCoef;
  std::vector<float> sineCoef;
};
// Harmonics n = 1, 2, ... while n <= harmonicCount, as the plot sums them.
SeriesTerms TermsOfSeries(const SeriesValues& series);

// The samples of the sound of the terms; silence when every term is 0.
std::vector<std::int16_t> SoundOfSeries(const SeriesTerms& terms);
// The same samples as a WAV file, made without holding them twice.
std::string WavOfSeries(const SeriesTerms& terms);

// The sound of the terms as the screen's .wav file.
KeptExtra SoundToKeep(SeriesTerms terms);
// The table as the screen's .csv file.
KeptExtra NumbersToKeep(CsvTable table);

}  // namespace qx
