// "Plot a Truncated Fourier Series": the user types the average value and,
// for each harmonic, a magnitude and phase angle or a cosine and sine
// magnitude; the series is plotted over one period of the fundamental.
#include <cmath>
#include <optional>
#include <vector>

#include "fourier/fourier_tools.h"
#include "fourier/plot_frame.h"
#include "fourier/series_values.h"
#include "services/numbers.h"
#include "shell/tool_conventions.h"

namespace qx {

namespace {

// The term tables hold harmonics 1 to 20.
constexpr int kMostHarmonics = 20;

// The closing prompt already carries its own "?" and "(Y or N)", so no question mark is asked for
// on top of it.
constexpr ToolConventions kPlotterConventions{
    .tool = "plotter",
    .closingPrompt = "   Do you have another truncated series to plot? (Y or N)",
    .closingQuestionMark = QuestionMark::kNone,
    .handler = HandlerKind::kGraphical,
};

// What one series needs from the first question to the plot. termForm is held as the number typed,
// so it may be a fraction.
struct PlotterPass {
  SeriesValues series;
  float termForm = 0;
  PlotValues plot;
};

// Asks for the series, brings it to cosine and sine form whichever way it was typed, then plots
// it. It gives back the scolding path's result when the harmonic count is 1 or less, and nullopt
// once a series has been plotted.
std::optional<Next> PlotOneSeries(MainProgram& program, PlotterPass& pass) {
  Console& console = program.console;
  SeriesValues& series = pass.series;
  series.cosineCoef.Dim(kMostHarmonics);
  series.sineCoef.Dim(kMostHarmonics);
  PrintCentredTitle(console, "PLOT A TRUNCATED (FINITE LENGTH) FOURIER SERIES");
  console.NewLine();
  console.NewLine();
  console.NewLine();
  series.pi = kSinglePi;
  // Needs series.pi, so it must follow the line above.
  series.degreesPerRadian = Single(180.0 / series.pi);

  console.ReadLine("   What is the average value of f(t)", QuestionMark::kShown);
  series.averageValue = console.NextNumber();
  for (;;) {
    console.ReadLine("   How many harmonics do you wish to include in the series", QuestionMark::kShown);
    // The count stays a float and may have a fraction: 20.5 is below 21 and passes, yet the loops
    // over n stop at 20, inside the tables, while 21 is asked again.
    series.harmonicCount = console.NextNumber();
    // A count of 1 or less leaves before the later record of typed values is reached, so what was
    // typed is recorded here.
    if (series.harmonicCount <= 1) {
      console.Results().Typed().Single("average", series.averageValue).Single("harmonics", series.harmonicCount);
      return ScoldingPath(program);
    }
    // More harmonics than the tables hold are refused as the coefficients
    // tool refuses too many samples: the count is asked again.
    if (series.harmonicCount < kMostHarmonics + 1) break;
    console.PrintLine("        Too many! Sorry.");
  }

  console.NewLine();
  console.PrintLine("   In what form is each term that you will give me?: 1) Magnitude");
  console.PrintLine("   and phase angle, or 2) Cos and Sin magnitudes?");
  do {
    // Any number from 1 to 2 is taken, and the later tests are "< 2": 1.5 counts as magnitude and
    // phase angle, and only 2 itself as cosine and sine.
    console.ReadLine("(Which, 1 or 2)", QuestionMark::kShown);
    pass.termForm = console.NextNumber();
  } while (pass.termForm < 1 || pass.termForm > 2);

  console.NewLine();
  console.Print("   Ok, for each of the");
  console.PrintNumber(series.harmonicCount);
  console.PrintLine("harmonics, give me a pair of numbers:");
  console.PrintLine("   i.e., two numbers separated by a comma.");
  console.PrintLine(pass.termForm < 2 ? "   (Magnitude, Phase angle in degrees)"
                                      : "   (Cos magnitude,  Sin magnitude)");
  console.NewLine();

  for (int n = 1; n <= series.harmonicCount; ++n) {
    console.Print("#");
    console.PrintNumber(n);
    console.NextZone();
    console.ReadLine("", QuestionMark::kNone);
    // In form 1 the two tables hold magnitude and phase angle for now; the conversion below
    // replaces them in place.
    series.cosineCoef[n] = console.NextNumber();
    series.sineCoef[n] = console.NextNumber();
  }
  ResultLog& results = console.Results();
  // Must come before the conversion, which overwrites the typed pairs.
  if (results.Keeping()) {
    std::vector<JsonObject> pairs;
    for (int n = 1; n <= series.harmonicCount; ++n) {
      pairs.push_back(JsonObject().Single("first", series.cosineCoef[n]).Single("second", series.sineCoef[n]));
    }
    results.Typed()
        .Single("average", series.averageValue)
        .Single("harmonics", series.harmonicCount)
        .Single("form", pass.termForm)
        .Objects("pairs", pairs);
  }
  if (pass.termForm < 2) {
    for (int n = 1; n <= series.harmonicCount; ++n) {
      // Both typed values are read before either element is overwritten.
      const CosSinPair pair = MagnitudePhaseToCosSin(series.pi, series.cosineCoef[n], series.sineCoef[n]);
      series.cosineCoef[n] = pair.cosine;
      series.sineCoef[n] = pair.sine;
    }
  }

  // By now both forms hold cosine and sine coefficients, so the answer reads the same for either.
  if (results.Keeping()) {
    std::vector<JsonObject> terms;
    for (int n = 1; n <= series.harmonicCount; ++n) {
      terms.push_back(JsonObject().Whole("harmonic", n).Single("a", series.cosineCoef[n]).Single("b", series.sineCoef[n]));
    }
    results.Answered().Single("average", series.averageValue).Objects("terms", terms);
  }

  PlotSeries(program, series, pass.plot);
  OfferAmplitudeTable(program, series, pass.plot);
  return std::nullopt;
}

}  // namespace

// Magnitude 2 at 90 degrees gives a cosine part near 0 and a sine part of 2, since 2 cos(n t -
// 90°) is 2 sin(n t).
CosSinPair MagnitudePhaseToCosSin(float pi, float magnitude, float phaseAngleDeg) {
  // The product and division run in double and the angle is rounded to a single once, before the
  // cosine and sine are taken; dropping that rounding can change the last digits.
  const float x = Single(static_cast<double>(pi) * phaseAngleDeg / 180);
  const double radians = x;
  return CosSinPair{Single(std::cos(radians) * magnitude), Single(std::sin(radians) * magnitude)};
}

Next RunSeriesPlotter(MainProgram& program) {
  return RunTool(program, kPlotterConventions, [&program]() -> std::optional<Next> {
    // Made anew on each call, so no coefficient or plot value carries over from the series before.
    PlotterPass pass;
    return PlotOneSeries(program, pass);
  });
}

}  // namespace qx
