#include "fourier/kept_series.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/wav_sound.h"

namespace qx {

SeriesTerms TermsOfSeries(const SeriesValues& series) {
  SeriesTerms terms{{0}, {0}};
  for (int n = 1; n <= series.harmonicCount; ++n) {
    terms.cosineCoef.push_back(series.cosineCoef[n]);
    terms.sineCoef.push_back(series.sineCoef[n]);
  }
  return terms;
}

std::vector<std::int16_t> SoundOfSeries(const SeriesTerms& terms) {
  constexpr int kFrames = kSoundRateHz * kSoundSeconds;
  // Harmonic n at sample i stands at n * 220 * i / 44100 cycles: a whole
  // number of 44100ths of a cycle. So one table of a cycle serves every
  // harmonic, exactly, however long the sound.
  std::vector<double> cycleCos(kSoundRateHz);
  std::vector<double> cycleSin(kSoundRateHz);
  for (int k = 0; k < kSoundRateHz; ++k) {
    const double angle = 2 * std::numbers::pi * k / kSoundRateHz;
    cycleCos[static_cast<std::size_t>(k)] = std::cos(angle);
    cycleSin[static_cast<std::size_t>(k)] = std::sin(angle);
  }
  std::vector<double> wave(kFrames, 0.0);
  for (std::size_t n = 1; n < terms.cosineCoef.size() && n < terms.sineCoef.size(); ++n) {
    const double a = terms.cosineCoef[n];
    const double b = terms.sineCoef[n];
    if (a == 0 && b == 0) continue;
    const std::size_t step = n * kFundamentalHz % kSoundRateHz;
    std::size_t phase = 0;
    for (double& sample : wave) {
      sample += a * cycleCos[phase] + b * cycleSin[phase];
      phase += step;
      if (phase >= kSoundRateHz) phase -= kSoundRateHz;
    }
  }

  // Raised-cosine fades: the first and the last sample are silence.
  for (int i = 0; i < kFadeSamples; ++i) {
    const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * i / kFadeSamples);
    wave[static_cast<std::size_t>(i)] *= gain;
    wave[static_cast<std::size_t>(kFrames - 1 - i)] *= gain;
  }

  double peak = 0;
  for (double sample : wave) peak = std::max(peak, std::fabs(sample));
  std::vector<std::int16_t> samples(kFrames, 0);
  if (peak == 0) return samples;
  const double scale = std::pow(10.0, kSoundPeakDbfs / 20) * 32767 / peak;
  for (std::size_t i = 0; i < wave.size(); ++i) samples[i] = static_cast<std::int16_t>(std::lround(wave[i] * scale));
  return samples;
}

KeptExtra SoundToKeep(SeriesTerms terms) {
  return {".wav", [terms = std::move(terms)] { return EncodeWav(SoundOfSeries(terms), kSoundRateHz); },
          [] {
            const std::string problem = SoundLibraryProblem();
            return problem.empty() ? problem : "no sound was kept: " + problem;
          }};
}

KeptExtra NumbersToKeep(CsvTable table) {
  return {".csv", [table = std::move(table)] { return CsvText(table); }};
}

}  // namespace qx
