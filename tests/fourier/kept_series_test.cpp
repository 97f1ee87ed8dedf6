// What Ctrl-P keeps of a series beside the picture and the text: its sound,
// read back with libsndfile and taken apart by a Fourier transform of the
// test's own, compared with the series as typed; and its numbers, compared
// with the screens they come from and with the series evaluated here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fourier/fourier_tool_fixture.h"
#include "fourier/fourier_tools.h"
#include "fourier/kept_series.h"
#include "sound/wav_sound.h"
#include "support/wav_file.h"

namespace qx {
namespace {

using test::Dump;
using test::Outcome;
using test::TempFolder;

using KeptSeriesTest = test::FourierToolTest;

// The discrete Fourier transform by the mixed-radix split of Cooley and
// Tukey: any length made of small primes (2 s at 44,100 Hz is 88,200 =
// 2^3 3^2 5^2 7^2 samples), so the bins fall on every 0.5 Hz exactly.
std::vector<std::complex<double>> Transform(const std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  if (n == 1) return x;
  std::size_t p = 2;
  while (n % p != 0) ++p;
  const std::size_t m = n / p;
  std::vector<std::vector<std::complex<double>>> parts(p);
  for (std::size_t r = 0; r < p; ++r) {
    std::vector<std::complex<double>> part(m);
    for (std::size_t j = 0; j < m; ++j) part[j] = x[j * p + r];
    parts[r] = m > 1 ? Transform(part) : part;
  }
  std::vector<std::complex<double>> spectrum(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0;
    for (std::size_t r = 0; r < p; ++r) {
      sum += std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(r * k % n) / static_cast<double>(n)) *
             parts[r][k % m];
    }
    spectrum[k] = sum;
  }
  return spectrum;
}

// The amplitude of each frequency bin (DC as is, the others doubled).
std::vector<double> Amplitudes(const std::vector<double>& samples) {
  const std::vector<std::complex<double>> spectrum =
      Transform(std::vector<std::complex<double>>(samples.begin(), samples.end()));
  const double n = static_cast<double>(samples.size());
  std::vector<double> amplitude(samples.size() / 2 + 1);
  for (std::size_t k = 0; k < amplitude.size(); ++k) amplitude[k] = std::abs(spectrum[k]) / n * (k == 0 ? 1 : 2);
  return amplitude;
}

// The rows of a CSV text with its lines ended by CR LF, split at commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without CR LF: " << text.substr(at);
      break;
    }
    std::vector<std::string> fields;
    std::stringstream line(text.substr(at, end - at));
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    rows.push_back(fields);
    at = end + 2;
  }
  return rows;
}

// A number of a CSV row, read as the single it must be, all of it used.
float Number(const std::string& field) {
  char* end = nullptr;
  const float value = std::strtof(field.c_str(), &end);
  EXPECT_TRUE(end != field.c_str() && *end == '\0') << "not a number: '" << field << "'";
  return value;
}

// A value printed with "+####.#####^^^^" (or "+#.###^^^^"): the value and
// half a unit of its last digit.
struct Printed {
  double value;
  double halfUnit;
};
Printed ReadPrinted(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::size_t exponent = text.find('E');
  const int digits = static_cast<int>(exponent - point - 1);
  return {std::stod(text), 0.5 * std::pow(10.0, std::stoi(text.substr(exponent + 1)) - digits)};
}

// Ctrl-P at the plot of a series typed into the plotter (cosine and sine
// magnitudes): the sound is 2 s of 16-bit mono at 44.1 kHz, peaks at -1 dB
// of full scale, starts and ends in silence, and holds the typed harmonics
// at multiples of 220 Hz in their typed proportions and nothing else: no
// average value, no other tone above 1% of the fundamental.
TEST_F(KeptSeriesTest, ThePlotKeepsTheSoundOfTheSeriesAtA3) {
  struct Case {
    const char* name;
    std::string pairs;                    // what is typed after the average and the count
    std::string average;
    int count;
    std::map<int, double> harmonics;      // typed amplitude of each harmonic that is not 0
  } const cases[] = {
      {"cos t + 0.5 sin 2t, average 3", "1,0{ENTER}0,0.5{ENTER}", "3", 2, {{1, 1.0}, {2, 0.5}}},
      {"the square wave of the README",
       "0,1.273{ENTER}0,0{ENTER}0,0.424{ENTER}0,0{ENTER}0,0.255{ENTER}", "0", 5, {{1, 1.273}, {3, 0.424}, {5, 0.255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = c.average + "{ENTER}" + std::to_string(c.count) + "{ENTER}2{ENTER}" + c.pairs;
    ASSERT_EQ(Run(RunSeriesPlotter, script + "{CTRLP}").outcome, Outcome::kWaitingForKey) << Dump(Screen());
    ASSERT_NE(Screen().ToString().find("Hit <RETURN> to continue."), std::string::npos) << Dump(Screen());
    const std::string name = console.Keeper().Kept().back();

    const test::WavFile wav = test::ReadWavFile(name + ".wav");
    ASSERT_TRUE(wav.read);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rateHz, 44100);
    ASSERT_EQ(wav.samples.size(), 88200u) << "2 seconds";

    double peak = 0;
    for (double sample : wav.samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(20 * std::log10(peak), -1.0, 0.01) << "the peak in dB of full scale";
    // Faded in and out: silence at both ends, and the first and last
    // millisecond well below the peak.
    EXPECT_EQ(wav.samples.front(), 0);
    EXPECT_EQ(wav.samples.back(), 0);
    for (std::size_t i = 0; i < 44; ++i) {
      ASSERT_LT(std::fabs(wav.samples[i]), 0.2 * peak) << "sample " << i;
      ASSERT_LT(std::fabs(wav.samples[wav.samples.size() - 1 - i]), 0.2 * peak) << "sample from the end " << i;
    }

    // Bins are 0.5 Hz apart: harmonic n at 220 n Hz is bin 440 n.
    const std::vector<double> amplitude = Amplitudes(wav.samples);
    const double fundamental = amplitude[440];
    ASSERT_GT(fundamental, 0.5 * peak) << "no tone at 220 Hz";
    for (const auto& [n, typed] : c.harmonics) {
      const double ratio = amplitude[static_cast<std::size_t>(440 * n)] / fundamental;
      const double wanted = typed / c.harmonics.at(1);
      EXPECT_NEAR(ratio / wanted, 1.0, 0.02) << "harmonic " << n << " at " << 220 * n << " Hz";
      std::cout << c.name << ": " << 220 * n << " Hz at " << ratio << " of 220 Hz (typed " << wanted << ")\n";
    }
    double loudestOther = 0;
    std::size_t loudestBin = 0;
    for (std::size_t k = 0; k < amplitude.size(); ++k) {
      if (k % 440 == 0 && c.harmonics.count(static_cast<int>(k / 440)) > 0) continue;
      if (amplitude[k] > loudestOther) {
        loudestOther = amplitude[k];
        loudestBin = k;
      }
    }
    EXPECT_LT(loudestOther, 0.01 * fundamental) << "at " << loudestBin / 2.0 << " Hz";
    EXPECT_LT(amplitude[0], 0.001 * fundamental) << "the average value is not heard";
    std::cout << c.name << ": loudest other " << loudestOther / fundamental << " of 220 Hz at " << loudestBin / 2.0
              << " Hz, DC " << amplitude[0] / fundamental << "\n";
  }
}

// The amplitude chart keeps the sound of the series it draws the
// magnitudes of, the same as the plot of it that follows.
TEST_F(KeptSeriesTest, TheChartSoundsAsThePlotOfItsSeries) {
  const std::string samples = "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}";
  ASSERT_EQ(Run(RunCoefficientsTool, samples + "{ENTER}{CTRLP}{ENTER}{CTRLP}").outcome, Outcome::kWaitingForKey);
  ASSERT_EQ(console.Keeper().Kept(), (std::vector<std::string>{"QX-0001", "QX-0002"}));
  const std::string chartSound = TempFolder::Read("QX-0001.wav");
  ASSERT_GT(chartSound.size(), 176400u);
  EXPECT_EQ(chartSound, TempFolder::Read("QX-0002.wav"));
}

// The coefficient listing and the amplitude chart keep their numbers:
// each within the digits the listing prints (read from the kept text).
TEST_F(KeptSeriesTest, TheListingAndTheChartKeepTheirNumbersToThePrintedDigits) {
  const std::string samples = "8{ENTER}1{ENTER}1{ENTER}1{ENTER}1{ENTER}-1{ENTER}-1{ENTER}-1{ENTER}-3.5{ENTER}";
  ASSERT_EQ(Run(RunCoefficientsTool, samples + "{CTRLP}{ENTER}{CTRLP}").outcome, Outcome::kWaitingForKey);
  ASSERT_EQ(console.Keeper().Kept(), (std::vector<std::string>{"QX-0001", "QX-0002"}));

  // The listing's text: "A( k ) =" at column 8 with its value at column
  // 20, "B( k ) =" at column 47 with its value at column 60; the same for
  // the magnitude and angle lines.
  std::map<std::string, Printed> shown;
  std::istringstream text(TempFolder::Read("QX-0001.txt"));
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("   The average value is ")) shown["average"] = ReadPrinted(line.substr(24));
    if (line.size() < 74 || line.substr(7, 1) == " ") continue;
    const std::string k = std::to_string(std::stoi(line.substr(line.find('(') + 1)));
    const std::string left = line.substr(7, line.find('(') - 7);
    const std::string right = line.substr(46, line.find('(', 46) - 46);
    shown[left + k] = ReadPrinted(line.substr(19, 15));
    shown[right + k] = ReadPrinted(line.substr(59, 15));
  }
  ASSERT_EQ(shown.size(), 41u) << TempFolder::Read("QX-0001.txt");
  auto expectWithinPrinted = [&](const std::string& field, const std::string& key) {
    const Printed printed = shown.at(key);
    EXPECT_LE(std::fabs(Number(field) - printed.value), printed.halfUnit * 1.0001)
        << key << ": " << field << " against " << printed.value;
  };

  const auto listing = CsvRows(TempFolder::Read("QX-0001.csv"));
  ASSERT_EQ(listing.size(), 11u);
  EXPECT_EQ(listing[0], (std::vector<std::string>{"harmonic", "a", "b", "magnitude", "angle"}));
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::string>& row = listing[static_cast<std::size_t>(k)];
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[0], std::to_string(k));
    const std::string n = std::to_string(k);
    expectWithinPrinted(row[1], "A" + n);
    expectWithinPrinted(row[2], "B" + n);
    expectWithinPrinted(row[3], "Mag" + n);
    expectWithinPrinted(row[4], "Ang" + n);
  }

  // The chart: bar 0 is the average value, bars 1 to 10 the magnitudes.
  const auto chart = CsvRows(TempFolder::Read("QX-0002.csv"));
  ASSERT_EQ(chart.size(), 12u);
  EXPECT_EQ(chart[0], (std::vector<std::string>{"harmonic", "magnitude"}));
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::string>& row = chart[static_cast<std::size_t>(k + 1)];
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0], std::to_string(k));
    expectWithinPrinted(row[1], k == 0 ? "average" : "Mag" + std::to_string(k));
  }
}

// The plotted values of cos t + 0.5 sin 2t with average 3 that the plot
// and the pages of its table keep: n, t, degrees and f(t) exactly as the
// series typed in, evaluated here in single precision (t grown by single
// additions of 0.05, each partial sum stored as a single), and as the
// table's first page shows them.
TEST_F(KeptSeriesTest, ThePlottedValuesAreTheTypedSeriesInSinglePrecision) {
  const std::string toPlot = "3{ENTER}2{ENTER}2{ENTER}1,0{ENTER}0,0.5{ENTER}";
  ASSERT_EQ(Run(RunSeriesPlotter, toPlot + "{CTRLP}{ENTER}y{ENTER}{CTRLP}").outcome, Outcome::kWaitingForKey);
  ASSERT_NE(Screen().ToString().find("-MORE-"), std::string::npos) << Dump(Screen());
  ASSERT_EQ(console.Keeper().Kept(), (std::vector<std::string>{"QX-0001", "QX-0002"}));
  const std::string plotNumbers = TempFolder::Read("QX-0001.csv");
  EXPECT_EQ(TempFolder::Read("QX-0002.csv"), plotNumbers) << "the table keeps the values of the plot";

  const auto rows = CsvRows(plotNumbers);
  ASSERT_EQ(rows.size(), 127u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"n", "t", "degrees", "f(t)"}));
  const float degreesPerRadian = static_cast<float>(180 / static_cast<double>(3.141592654f));
  const double cosineCoef[] = {0, 1, 0};
  const double sineCoef[] = {0, 0, 0.5f};
  float t = 0;
  for (int i = 1; i <= 126; ++i) {
    SCOPED_TRACE(i);
    float sum = 3;
    for (int n = 1; n <= 2; ++n) {
      const double angle = static_cast<double>(t) * n;
      sum = static_cast<float>(sum + std::cos(angle) * cosineCoef[n] + std::sin(angle) * sineCoef[n]);
    }
    const std::vector<std::string>& row = rows[static_cast<std::size_t>(i)];
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], std::to_string(i));
    EXPECT_EQ(Number(row[1]), t) << row[1];
    EXPECT_EQ(Number(row[2]), static_cast<float>(static_cast<double>(degreesPerRadian) * t)) << row[2];
    EXPECT_EQ(Number(row[3]), sum) << row[3];
    t = static_cast<float>(static_cast<double>(t) + 0.05f);
  }

  // The first page: rows 1 to 21 under the header, t to three places,
  // whole degrees, f(t) in the number text of its single.
  std::istringstream page(TempFolder::Read("QX-0002.txt"));
  std::string line;
  std::getline(page, line);
  for (int i = 1; i <= 21; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(std::getline(page, line));
    const std::vector<std::string>& row = rows[static_cast<std::size_t>(i)];
    std::istringstream shown(line);
    int n = 0;
    double shownT = 0;
    int shownDegrees = 0;
    double shownValue = 0;
    shown >> n >> shownT >> shownDegrees >> shownValue;
    EXPECT_EQ(n, i) << line;
    EXPECT_NEAR(shownT, Number(row[1]), 0.0005) << line;
    EXPECT_EQ(shownDegrees, static_cast<int>(std::floor(Number(row[2])))) << line;
    EXPECT_EQ(static_cast<float>(shownValue), Number(row[3])) << line;
  }
}

// The samples against the sum computed directly, one cosine and sine per
// harmonic per sample at n * 220 Hz * i / 44,100 Hz, faded and scaled as
// the sound is: every sample within 1 of it (one unit of the last bit).
TEST(SoundOfSeries, EverySampleIsTheDirectSumWithinOneUnit) {
  struct Case {
    const char* name;
    SeriesTerms terms;
  };
  SeriesTerms twenty{{0}, {0}};
  for (int n = 1; n <= 20; ++n) {
    twenty.cosineCoef.push_back(static_cast<float>(std::cos(n * 1.7) / n));
    twenty.sineCoef.push_back(static_cast<float>((n % 3 == 0 ? 0 : 0.8) / (n * n)));
  }
  const Case cases[] = {
      {"a pure sine", {{0, 0}, {0, 1}}},
      {"a square wave of 9 harmonics", {{0, 1.273f, 0, -0.424f, 0, 0.255f, 0, -0.182f, 0, 0.141f}, std::vector<float>(10)}},
      {"20 harmonics of every phase", twenty},
      {"only the 20th, quiet", {std::vector<float>(21), [] { std::vector<float> b(21); b[20] = 1e-6f; return b; }()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int16_t> samples = SoundOfSeries(c.terms);
    const int frames = kSoundRateHz * kSoundSeconds;
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(frames));
    std::vector<double> wave(samples.size());
    for (int i = 0; i < frames; ++i) {
      double sum = 0;
      for (std::size_t n = 1; n < c.terms.cosineCoef.size(); ++n) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(n) * kFundamentalHz * i / kSoundRateHz;
        sum += c.terms.cosineCoef[n] * std::cos(angle) + c.terms.sineCoef[n] * std::sin(angle);
      }
      const int fromEnd = std::min(i, frames - 1 - i);
      if (fromEnd < kFadeSamples) sum *= 0.5 - 0.5 * std::cos(std::numbers::pi * fromEnd / kFadeSamples);
      wave[static_cast<std::size_t>(i)] = sum;
    }
    double peak = 0;
    for (double value : wave) peak = std::max(peak, std::fabs(value));
    const double scale = std::pow(10.0, kSoundPeakDbfs / 20) * 32767 / peak;
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
      const int off = std::abs(samples[i] - static_cast<int>(std::lround(wave[i] * scale)));
      if (off > worst) worst = off, worstAt = i;
    }
    EXPECT_LE(worst, 1) << "sample " << worstAt << " is " << samples[worstAt] << ", the direct sum "
                        << wave[worstAt] * scale;
  }
  EXPECT_EQ(SoundOfSeries({{0, 0, 0}, {0, 0, 0}}), std::vector<std::int16_t>(kSoundRateHz * kSoundSeconds, 0));
  // The kept file holds the very same samples.
  const SeriesTerms terms{{0, 0.3f, 0, -0.1f}, {0, 0, 0.7f, 0}};
  EXPECT_TRUE(WavOfSeries(terms) == EncodeWav(SoundOfSeries(terms), kSoundRateHz));
}

// The WAV file is the very file libsndfile writes for the same samples
// (16-bit PCM, one channel), byte for byte.
TEST(EncodeWav, TheBytesAreThoseOfLibsndfile) {
  TempFolder folder;
  const std::vector<std::vector<std::int16_t>> soundsCases = {
      {}, {1}, {0, -1, 32767, -32768, 258, -259}, SoundOfSeries({{0, 1, 0.5f}, {0, 0, -0.25f}})};
  for (const std::vector<std::int16_t>& samples : soundsCases) {
    SCOPED_TRACE(samples.size());
    SF_INFO info{};
    info.samplerate = kSoundRateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open("libsndfile.wav", SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    ASSERT_EQ(sf_close(file), 0);
    const std::string theirs = TempFolder::Read("libsndfile.wav");
    const std::string ours = EncodeWav(samples, kSoundRateHz);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "first difference at byte "
                                << std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first -
                                       ours.begin();
  }
}

}  // namespace
}  // namespace qx
