#include "fourier/kept_series.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <span>

#include "sound/wav_sound.h"

namespace qx {

SeriesTerms TermsOfSeries(const SeriesValues& series) {
  // The leading 0 fills element 0, so that the index is the harmonic number.
  SeriesTerms terms{{0}, {0}};
  for (int n = 1; n <= series.harmonicCount; ++n) {
    terms.cosineCoef.push_back(series.cosineCoef[n]);
    terms.sineCoef.push_back(series.sineCoef[n]);
  }
  return terms;
}

namespace {

constexpr int kFrames = kSoundRateHz * kSoundSeconds;
// Harmonic n at sample i stands at n * 220 * i / 44100 cycles: a whole
// number of 44100ths of a cycle, and always a multiple of
// gcd(44100, 220) = 20 of them. So every harmonic, and the whole sum, comes
// back to the same values after 44100 / 20 = 2205 samples (eleven periods
// of the fundamental): the sound is that stretch of the sum, 40 times over,
// with its fades at both ends. Only the 2205 angles that occur need their
// cosine and sine.
constexpr int kAngleStep = std::gcd(kSoundRateHz, kFundamentalHz);
constexpr int kPeriod = kSoundRateHz / kAngleStep;
static_assert(kFrames % kPeriod == 0 && kFrames >= 2 * kPeriod && kFadeSamples <= kPeriod);

// The samples of the sound in three pieces: the stretch that repeats, and
// the first and the last kFadeSamples samples, faded, that stand in for it
// at the ends.
struct SoundPieces {
  std::vector<std::int16_t> stretch;
  std::vector<std::int16_t> head;
  std::vector<std::int16_t> tail;
};

SoundPieces PiecesOfSound(const SeriesTerms& terms) {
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
  SoundPieces pieces{std::vector<std::int16_t>(kPeriod, 0), std::vector<std::int16_t>(kFadeSamples, 0),
                     std::vector<std::int16_t>(kFadeSamples, 0)};
  if (peak == 0) return pieces;
  const double scale = std::pow(10.0, kSoundPeakDbfs / 20) * 32767 / peak;
  const auto level = [scale](double value) { return static_cast<std::int16_t>(std::lround(value * scale)); };
  for (std::size_t i = 0; i < kPeriod; ++i) pieces.stretch[i] = level(wave[i]);
  // Raised-cosine fades: the first and the last sample are silence.
  for (int i = 0; i < kFadeSamples; ++i) {
    const double gain = 0.5 - 0.5 * std::cos(std::numbers::pi * i / kFadeSamples);
    const auto last = static_cast<std::size_t>(kFrames - 1 - i);
    pieces.head[static_cast<std::size_t>(i)] = level(wave[static_cast<std::size_t>(i) % kPeriod] * gain);
    pieces.tail[static_cast<std::size_t>(kFadeSamples - 1 - i)] = level(wave[last % kPeriod] * gain);
  }
  return pieces;
}

// Hands the samples of the sound to put, piece by piece, in order.
template <typename Put>
void LayOut(const SoundPieces& pieces, Put put) {
  put(std::span<const std::int16_t>(pieces.head));
  for (int i = kFadeSamples; i < kFrames - kFadeSamples;) {
    const int from = i % kPeriod;
    const int count = std::min(kPeriod - from, kFrames - kFadeSamples - i);
    put(std::span<const std::int16_t>(pieces.stretch).subspan(static_cast<std::size_t>(from),
                                                              static_cast<std::size_t>(count)));
    i += count;
  }
  put(std::span<const std::int16_t>(pieces.tail));
}

}  // namespace

std::vector<std::int16_t> SoundOfSeries(const SeriesTerms& terms) {
  std::vector<std::int16_t> samples;
  samples.reserve(kFrames);
  LayOut(PiecesOfSound(terms),
         [&samples](std::span<const std::int16_t> piece) { samples.insert(samples.end(), piece.begin(), piece.end()); });
  return samples;
}

std::string WavOfSeries(const SeriesTerms& terms) {
  std::string wav = WavHeader(kFrames, kSoundRateHz);
  LayOut(PiecesOfSound(terms), [&wav](std::span<const std::int16_t> piece) { AppendWavSamples(wav, piece); });
  return wav;
}

KeptExtra SoundToKeep(SeriesTerms terms) {
  return {".wav", [terms = std::move(terms)] { return WavOfSeries(terms); }};
}

KeptExtra NumbersToKeep(CsvTable table) {
  return {".csv", [table = std::move(table)] { return CsvText(table); }};
}

}  // namespace qx
