// The truncated Fourier series that the coefficients tool and the series
// plotter hand to the plot frame: the constant term and the cosine and sine
// coefficients of harmonics 1 to harmonicCount.
#pragma once

#include <array>

#include "services/dynamic_array.h"

namespace qx {

struct SeriesValues {
  float averageValue = 0;          // the constant term
  float harmonicCount = 0;         // harmonics n = 1, 2, ... while n <= harmonicCount
  DynamicArray<float> cosineCoef;  // element n multiplies cos(n t); 0 unused
  DynamicArray<float> sineCoef;    // element n multiplies sin(n t); 0 unused
  float pi = 0;                    // 3.141592654 held as a single
  float degreesPerRadian = 0;      // 180 / pi
};

// The value of pi the tools store in a single.
inline constexpr float kSinglePi = 3.141592654f;

// One term given as magnitude and phase angle (degrees), turned into the
// coefficients of cos(n t) and sin(n t): the term is then
// magnitude * cos(n t - angle), the angle a delay.
struct CosSinPair {
  float cosine = 0;
  float sine = 0;
};
CosSinPair MagnitudePhaseToCosSin(float pi, float magnitude, float phaseAngleDeg);

// The samples of one cycle: samples[i] for i = 1 while i <= sampleCount,
// sample i taken one angle step after sample i - 1, the first one step
// after the start of the cycle.
using SampleTable = std::array<float, 101>;

// The sum of the samples divided by sampleCount (> 0), the running sum
// stored as a single after each sample.
float AverageOfSamples(const SampleTable& samples, float sampleCount);

// Harmonic k of the samples: the cosine and sine coefficients (running
// sums stored as singles, terms in double, then scaled, then coefficients
// under 0.0009 in size set to 0), its magnitude and its angle in degrees,
// in (-180, 180], such that the harmonic is magnitude * cos(k t + angle).
struct Harmonic {
  float cosineCoef = 0;
  float sineCoef = 0;
  float magnitude = 0;
  float phaseAngle = 0;
};
Harmonic HarmonicOfSamples(const SampleTable& samples, float sampleCount, float angleStep, float scaleFactor, int k,
                           float pi);

}  // namespace qx
