#include "fourier/plot_frame.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "fourier/kept_series.h"
#include "fourier/picture_description.h"
#include "services/numbers.h"
#include "shell/tool_conventions.h"

namespace qx {

namespace {

constexpr std::uint16_t kZeroLineStyle = 0xAAAA;   // every other pixel
constexpr std::uint16_t kTimeGridStyle = 0x6666;   // two on, two off
constexpr std::uint16_t kValueGridStyle = 0x1010;  // one pixel in eight
constexpr int kCurveColour = 4;
constexpr double kMargin = 0.05;
// Grid lines are only drawn where they can meet the window; this bounds
// the few that can, even when rounding makes neighbouring k alike.
constexpr int kMostGridLines = 64;

constexpr std::string_view kTableHeader = " #            Radians     Degs            Amplitude";

// Horizontal grid lines at y = sign * k * gridStep for k = 1, 2, ... while
// k <= limit, skipping those that lie wholly below the window: they would
// all be clipped, and a plot far from zero would otherwise draw millions.
void DrawValueGrid(Console& console, double sign, double limit, double gridStep, double bottom, double top,
                   double timeEnd) {
  const double lowest = sign > 0 ? bottom : -top;  // smallest k * gridStep that can show
  double kFirst = std::max(1.0, std::floor(lowest / gridStep) - 1);
  for (int i = 0; i < kMostGridLines; ++i) {
    const double k = kFirst + i;
    if (!(k <= limit)) break;
    const double y = sign * k * gridStep;
    console.Line(WorldPoint{0, y}, WorldPoint{timeEnd, y}, std::nullopt, LineShape::kSegment, kValueGridStyle);
  }
}

}  // namespace

PlotValues ComputePlotValues(const SeriesValues& series, const std::function<void()>& stepCheck, StepPosition where) {
  PlotValues plot;
  plot.Fmin = series.averageValue;
  plot.Fmax = series.averageValue;
  plot.plotStep = 0.05f;
  float t = 0;
  plot.plotPointCount = 0;
  while (2.0 * series.pi > t) {
    if (stepCheck) stepCheck();
    float sum = series.averageValue;
    plot.plotPointCount = static_cast<std::int16_t>(plot.plotPointCount + 1);
    for (int n = 1; n <= series.harmonicCount; ++n) {
      const double angle = static_cast<double>(t) * n;
      sum = Single(sum + std::cos(angle) * series.cosineCoef[n] + std::sin(angle) * series.sineCoef[n], where);
    }
    plot.plotValue.at(static_cast<std::size_t>(plot.plotPointCount)) = sum;
    t = Single(static_cast<double>(t) + plot.plotStep);
  }
  for (int i = 1; i <= plot.plotPointCount; ++i) {
    const float value = plot.plotValue[static_cast<std::size_t>(i)];
    if (value > plot.Fmax) plot.Fmax = value;
    if (value < plot.Fmin) plot.Fmin = value;
  }
  return plot;
}

float GridStep(double range) {
  if (range < 1) return 0.1f;
  if (range < 2) return 0.2f;
  if (range < 5) return 0.5f;
  if (range < 10) return 1;
  // The whole-number rule: ToInteger where the range fits 16 bits, the same
  // rounding (halves to even) beyond.
  const double whole = range < 32767.5 ? ToInteger(range) : std::nearbyint(range);
  return static_cast<float>(std::floor(whole / 10));
}

int PictureViewportBottom(int graphicsMode) { return graphicsMode == 9 ? 290 : 166; }

void PlotSeries(MainProgram& program, const SeriesValues& series, PlotValues& plot, StepPosition where) {
  Console& console = program.console;
  const int graphicsMode = program.setup.graphicsMode;
  SwitchToGraphicsScreen(program, where);
  console.Viewport(0, 0, 630, PictureViewportBottom(graphicsMode));

  // One period, and the spacing of the time grid (30 degrees): singles.
  const double timeEnd = Single(2.0 * series.pi);
  const auto stepCheck = [&console] { console.StepCheck(); };
  plot = ComputePlotValues(series, stepCheck, where.Through());
  console.Results().Answered().Single("Fmin", plot.Fmin).Single("Fmax", plot.Fmax);
  const double timeMark = Single(series.pi / 6.0);

  // The range is a single where it fits one; beyond, the plot is still
  // drawn from the exact difference.
  double range = static_cast<double>(plot.Fmax) - plot.Fmin;
  if (range <= 3.4028234663852886e38) range = static_cast<float>(range);
  const double gridStep = GridStep(range);

  double bottom = plot.Fmin - kMargin;
  double top = plot.Fmax + kMargin;
  if (!(top > bottom)) {
    // So far from zero that the margins vanish in rounding: a margin in
    // proportion keeps the window from being empty.
    const double margin = std::max(std::fabs(plot.Fmin), std::fabs(plot.Fmax)) * 1e-6;
    bottom = plot.Fmin - margin;
    top = plot.Fmax + margin;
  }
  console.Window(0, bottom, timeEnd + kMargin, top);

  console.Line(WorldPoint{0, plot.Fmin}, WorldPoint{0, plot.Fmax});
  console.Line(WorldPoint{0, 0}, WorldPoint{timeEnd, 0}, std::nullopt, LineShape::kSegment, kZeroLineStyle);
  for (int k = 1; k <= 13; ++k) {
    console.Line(WorldPoint{k * timeMark, plot.Fmin}, WorldPoint{k * timeMark, plot.Fmax}, std::nullopt,
                 LineShape::kSegment, kTimeGridStyle);
  }
  DrawValueGrid(console, 1, plot.Fmax / gridStep + 1, gridStep, bottom, top, timeEnd);
  DrawValueGrid(console, -1, std::fabs(plot.Fmin) / gridStep + 1, gridStep, bottom, top, timeEnd);

  // The curve starts at (0, 0); on the two-colour screen that start point
  // is set in the background colour, so it does not show.
  const std::optional<int> curveColour = graphicsMode == 2 ? std::nullopt : std::optional<int>(kCurveColour);
  console.Point(WorldPoint{0, 0}, curveColour);
  float t = 0;
  for (int i = 1; i <= plot.plotPointCount; ++i) {
    console.Line(std::nullopt, WorldPoint{t, plot.plotValue[static_cast<std::size_t>(i)]}, curveColour);
    t = Single(static_cast<double>(t) + plot.plotStep);
  }

  console.Locate(22, 1);
  console.PrintLine("   The horiz.(time) range is from 0 to one period of the fundamental.");
  console.Print("   Function extrema:  Fmin=");
  console.PrintWithTemplate("+####.##", {static_cast<double>(plot.Fmin)});
  console.Print("    and Fmax=");
  console.PrintWithTemplate("+####.##", {static_cast<double>(plot.Fmax)});
  console.NewLine();
  console.Keeper().SetExtras({SoundToKeep(TermsOfSeries(series)), NumbersToKeep(PlotValuesTable(series, plot))});
  console.DescribeScreen(DescribePlot(series, plot));
  console.WaitForReturn("   Hit <RETURN> to continue.");

  console.Screen(0);
  SetNormalColours(program);
  console.Cls();
}

void OfferAmplitudeTable(MainProgram& program, SeriesValues& series, PlotValues& plot) {
  Console& console = program.console;
  console.ReadLine("   Would you like a listing of the amplitudes? (Y or N)", QuestionMark::kNone);
  if (AnswerIsYes(console.NextText())) {
    console.Cls();
    ShowAmplitudeTable(console, series, plot);
  }
  console.NewLine();
  series.cosineCoef.Erase();
  series.sineCoef.Erase();
  plot.plotValue.fill(0);
  // What the table's last page still shows is no longer held.
  console.Keeper().ClearExtras();
}

void ShowAmplitudeTable(Console& console, const SeriesValues& series, const PlotValues& plot) {
  console.Cls();
  console.Keeper().SetExtras({NumbersToKeep(PlotValuesTable(series, plot))});
  console.PrintLine(kTableHeader);
  int lineCount = 2;
  for (const PlotTableRow& row : PlotTableRows(series, plot)) {
    console.PrintNumber(row.n);
    console.NextZone();
    console.PrintWithTemplate("###.###", {static_cast<double>(row.t)});
    console.Blanks(5);
    console.PrintNumber(Int(row.degrees));
    console.NextZone();
    console.PrintNumber(row.value);
    console.NewLine();
    ++lineCount;
    if (lineCount > 22) {
      lineCount = 1;
      console.WaitForReturn("-MORE-");
      console.PrintLine(kTableHeader);
    }
  }
}

std::vector<PlotTableRow> PlotTableRows(const SeriesValues& series, const PlotValues& plot) {
  std::vector<PlotTableRow> rows;
  float t = 0;
  float degrees = 0;
  for (int i = 1; i <= plot.plotPointCount; ++i) {
    rows.push_back({i, t, degrees, plot.plotValue[static_cast<std::size_t>(i)]});
    t = Single(static_cast<double>(t) + plot.plotStep);
    degrees = Single(static_cast<double>(series.degreesPerRadian) * t);
  }
  return rows;
}

CsvTable PlotValuesTable(const SeriesValues& series, const PlotValues& plot) {
  CsvTable table{{"n", "t", "degrees", "f(t)"}, {}};
  for (const PlotTableRow& row : PlotTableRows(series, plot)) {
    table.rows.push_back({static_cast<float>(row.n), row.t, row.degrees, row.value});
  }
  return table;
}

void SwitchToGraphicsScreen(MainProgram& program, StepPosition where) {
  const int graphicsMode = program.setup.graphicsMode;
  program.console.Screen(graphicsMode, where.Through());
  program.console.Cls();
  if (graphicsMode != 2) program.console.Color(7, 0, where.Through());
}

}  // namespace qx
