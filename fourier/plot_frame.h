// The picture of a truncated Fourier series over one period of its
// fundamental: 126 plot values, an axis cross with a dotted grid on the
// configured graphics screen, the extreme values under it, and the paged
// table of the plotted values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "fourier/series_values.h"
#include "services/csv_table.h"
#include "shell/main_program.h"

namespace qx {

// The values the plot computes and the table reads. plotValue is never
// released, only zeroed when the table has been offered.
struct PlotValues {
  std::array<float, 131> plotValue{};  // entries 1 to plotPointCount
  std::int16_t plotPointCount = 0;
  float plotStep = 0;
  float Fmin = 0;
  float Fmax = 0;
};

// f(t) at t = 0, 0.05, ... while t < 2 pi, t grown by single additions,
// each partial sum stored as a single (error 6 when one is too large for a
// single). Fmin and Fmax start from averageValue. stepCheck, when given,
// runs once per point so that a long sum stays interruptible.
PlotValues ComputePlotValues(const SeriesValues& series, const std::function<void()>& stepCheck = {},
                             StepPosition where = std::source_location::current());

// The spacing of the horizontal grid lines for a value range. Ranges of
// 10 and more give a tenth of the range rounded to a whole number (halves
// to even), the remainder of the division dropped; the same rule goes on
// past the 16-bit integers, so a very tall plot still gets about ten lines.
float GridStep(double range);

// The lowest pixel row of the viewport of the plot and of the chart on
// graphics screen graphicsMode: inside text row 21, so that rows 22 to 24
// stay free for the captions and the prompt below the picture.
int PictureViewportBottom(int graphicsMode);

// Draws the series on graphics screen graphicsMode, prints the extrema and
// waits for RETURN; comes back on a cleared text screen in the normal
// colours.
void PlotSeries(MainProgram& program, const SeriesValues& series, PlotValues& plot,
                StepPosition where = std::source_location::current());

// Asks whether the table of plotted values is wanted and shows it on yes;
// then releases the term tables and zeroes the plot values.
void OfferAmplitudeTable(MainProgram& program, SeriesValues& series, PlotValues& plot);

// The table of plotted values: row number, t in radians, whole degrees,
// f(t); "-MORE-" after every screenful. Its pages keep the whole table
// as numbers.
void ShowAmplitudeTable(Console& console, const SeriesValues& series, const PlotValues& plot);

// One row of the table of plotted values: t grown by single additions of
// plotStep as in the plot, degrees = degreesPerRadian * t as a single, and
// the plotted value.
struct PlotTableRow {
  int n = 0;
  float t = 0;
  float degrees = 0;
  float value = 0;
};
std::vector<PlotTableRow> PlotTableRows(const SeriesValues& series, const PlotValues& plot);

// The plotted values as the plot and the table keep them: n, t, degrees
// (not cut to whole ones) and f(t).
CsvTable PlotValuesTable(const SeriesValues& series, const PlotValues& plot);

// Switches to graphics screen graphicsMode, clears it and, where the mode
// has colours, sets the text colour 7 on 0: how the plot and the chart
// begin.
void SwitchToGraphicsScreen(MainProgram& program, StepPosition where = std::source_location::current());

}  // namespace qx
