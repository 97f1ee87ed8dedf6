// The pictures of the Fourier tools told in words, for a student who
// listens to the screen and for the kept text of a screen: each made from
// the same numbers that drew the picture, as sentences in the program's
// own words and number text. The rules of each are written where it is
// made (picture_description.cpp).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fourier/plot_frame.h"
#include "fourier/series_values.h"

namespace qx {

// The plot of a series over one period: what is plotted, the largest and
// smallest value as the caption prints them and at which degrees, where
// the curve crosses zero, and the terms it sums.
std::vector<std::string> DescribePlot(const SeriesValues& series, const PlotValues& plot);

// The amplitude chart: every bar's magnitude in order (bar 0 the average
// value) and which harmonic is the largest.
std::vector<std::string> DescribeChart(const std::array<float, 11>& magnitude, float largestMagnitude,
                                       float averageValue);

// The zero crossings of the plotted values, in degrees (whole ones), in
// order: see the rules in picture_description.cpp.
std::vector<int> ZeroCrossingsDeg(const SeriesValues& series, const PlotValues& plot);

}  // namespace qx
