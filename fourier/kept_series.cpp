#include "fourier/kept_series.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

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
  // number of 44100ths of a cycle, and always a multiple of
  // gcd(44100, 220) = 20 of them. So every harmonic, and the whole sum,
  // comes back to the same values after 44100 / 20 = 2205 samples (eleven
  // periods of the fundamental); the sound is that stretch of the sum, 40
  // times over. Only the 2205 angles that occur need their cosine and sine.
  constexpr int kAngleStep = std::gcd(kSoundRateHz, kFundamentalHz);
  constexpr int kPeriod = kSoundRateHz / kAngleStep;
  static_assert(kFrames % kPeriod == 0 && kFrames >= 2 * kPeriod && kFadeSamples <= kPeriod);
  std::vector<double> cycleCos(kPeriod);
  std::vector<double> cycleSin(kPeriod);
  for (int j = 0; j < kPeriod; ++j) {
    const int k = j * kAngleStep;
    const double angle = 2 * std::numbers::pi * k / kSoundRateHz;
    cycleCos[static_cast<std::size_t>(j)] = std::cos(angle);
    cycleSin[static_cast<std::size_t>(j)] = std::sin(angle);
  }
  std::vector<double> wave(kPeriod, 0.0);
  for (std::size_t n = 1; n < terms.cosineCoef.size() && n < terms.sineCoef.size(); ++n) {
    const double a = terms.cosineCoef[n];
    const double b = terms.sineCoef[n];
    if (a == 0 && b == 0) continue;
    const std::size_t step = n * (kFundamentalHz / kAngleStep) % kPeriod;
    std::size_t phase = 0;
    for (double& sample : wave) {
      sample += a * cycleCos[phase] + b * cycleSin[phase];
      phase += step;
      if (phase >= kPeriod) phase -= kPeriod;
    }
  }

  // The fades only lower a sample, and every value of the stretch also
  // sounds unfaded in the middle, so the stretch holds the loudest peak.
  double peak = 0;
  for (double sample : wave) peak = std::max(peak, std::fabs(sample));
  std::vector<std::int16_t> samples(kFrames, 0);
  if (peak == 0) return samples;
  const double scale = std::pow(10.0, kSoundPeakDbfs / 20) * 32767 / peak;
  const auto level = [scale](double value) { return static_cast<std::int16_t>(std::lround(value * scale)); };
  for (std::size_t i = 0; i < kPeriod; ++i) samples[i] = level(wave[i]);
  for (std::size_t from = kPeriod; from < samples.size(); from += kPeriod) {
    std::copy_n(samples.begin(), kPeriod, samples.begin() + static_cast<std::ptrdiff_t>(from));
  }
  // Raised-cosine fades: the first and the last sample are silence.
  for (int i = 0; i < kFadeSamples; ++i) {
    const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * i / kFadeSamples);
    const auto first = static_cast<std::size_t>(i);
    const auto last = static_cast<std::size_t>(kFrames - 1 - i);
    samples[first] = level(wave[first % kPeriod] * gain);
    samples[last] = level(wave[last % kPeriod] * gain);
  }
  return samples;
}

KeptExtra SoundToKeep(SeriesTerms terms) {
  return {".wav", [terms = std::move(terms)] { return EncodeWav(SoundOfSeries(terms), kSoundRateHz); }};
}

KeptExtra NumbersToKeep(CsvTable table) {
  return {".csv", [table = std::move(table)] { return CsvText(table); }};
}

}  // namespace qx
