// The bar chart of the harmonic magnitudes shown after the coefficient
// tables: the average value and harmonics 1 to 10, each bar scaled by the
// largest harmonic magnitude.
#pragma once

#include <array>

#include "fourier/kept_series.h"
#include "shell/main_program.h"

namespace qx {

// Draws the chart on graphics screen graphicsMode and waits for RETURN;
// the chart stays on the screen. When every magnitude is 0 there is no
// scale: all bars then have height 0 and only the axis and the labels show.
// The chart keeps the sound of the series whose magnitudes it draws
// (terms) and the heights of its bars before scaling: the average value
// as bar 0, then the magnitudes.
void ShowAmplitudeChart(MainProgram& program, const std::array<float, 11>& magnitude, float largestMagnitude,
                        float averageValue, SeriesTerms terms,
                        StepPosition where = std::source_location::current());

}  // namespace qx
