// "Fourier Series Coefficients": the user types the samples of one cycle of
// a periodic function; the tool prints the average value and the first ten
// harmonics (coefficients, magnitudes, angles), shows the bar chart of the
// magnitudes and plots the series of those ten harmonics.
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "fourier/amplitude_chart.h"
#include "fourier/fourier_tools.h"
#include "fourier/kept_series.h"
#include "fourier/plot_frame.h"
#include "fourier/series_values.h"
#include "services/numbers.h"
#include "shell/tool_conventions.h"

namespace qx {

namespace {

constexpr int kHarmonics = 10;
// Samples are stored from index 1, so a full table uses indexes 1 to 100. The type is float
// because the typed count it is compared with is one.
constexpr float kMostSamples = 100;
// Coefficients smaller than this are noise of the sums and print as 0.
constexpr double kSmallCoefficient = 0.0009;
// Stands for zero in the angle calculation. Coefficients under kSmallCoefficient are already 0 by
// then, so only a real 0 falls below this limit.
constexpr double kTiny = 0.000001;
constexpr std::string_view kValueTemplate = "+####.#####^^^^";

constexpr ToolConventions kCoefficientsConventions{
    .tool = "coefficients",
    .closingPrompt = "   Do you want coefficients for another f(t)? (Y or N)",
    .closingQuestionMark = QuestionMark::kNone,
    .handler = HandlerKind::kGraphical,
};

// The working values of one pass. The two arrays are indexed by harmonic number, so element 0
// stays unused, and plot is shared by the plotting steps at the end.
struct CoefficientsPass {
  SeriesValues series;
  float sampleCount = 0;
  SampleTable samples{};
  float angleStep = 0;
  float scaleFactor = 0;
  std::array<float, 11> magnitude{};
  std::array<float, 11> phaseAngle{};
  float largestMagnitude = 0;
  PlotValues plot;
};

// One result line: a label with the harmonic number at column 8 and its
// value at column 20, another at column 47 with its value at column 60.
void PrintResultLine(Console& console, std::string_view leftLabel, std::string_view labelEnd, int k, float leftValue,
                     std::string_view rightLabel, float rightValue) {
  console.TabTo(8);
  console.Print(leftLabel);
  console.PrintNumber(k);
  console.Print(labelEnd);
  console.TabTo(20);
  console.PrintWithTemplate(kValueTemplate, {static_cast<double>(leftValue)});
  console.TabTo(47);
  console.Print(rightLabel);
  console.PrintNumber(k);
  console.Print(labelEnd);
  console.TabTo(60);
  console.PrintWithTemplate(kValueTemplate, {static_cast<double>(rightValue)});
  console.NewLine();
}

// The listing as its screen keeps it: one row per harmonic.
CsvTable CoefficientsTable(const CoefficientsPass& pass) {
  CsvTable table{{"harmonic", "a", "b", "magnitude", "angle"}, {}};
  for (int k = 1; k <= kHarmonics; ++k) {
    const auto index = static_cast<std::size_t>(k);
    table.rows.push_back({static_cast<float>(k), pass.series.cosineCoef[k], pass.series.sineCoef[k],
                          pass.magnitude[index], pass.phaseAngle[index]});
  }
  return table;
}

// The answers as data: the average value and, per harmonic, a, b, the
// magnitude and the angle.
void KeepAnswers(ResultLog& results, const CoefficientsPass& pass) {
  std::vector<JsonObject> harmonics;
  // The loop ends at once when the log is not keeping results, so no objects are built for
  // nothing.
  for (int k = 1; k <= kHarmonics && results.Keeping(); ++k) {
    const auto index = static_cast<std::size_t>(k);
    harmonics.push_back(JsonObject()
                            .Whole("harmonic", k)
                            .Single("a", pass.series.cosineCoef[k])
                            .Single("b", pass.series.sineCoef[k])
                            .Single("magnitude", pass.magnitude[index])
                            .Single("angle", pass.phaseAngle[index]));
  }
  results.Answered().Single("average", pass.series.averageValue).Objects("harmonics", harmonics);
}

// Runs one whole pass: read the samples, compute and print the harmonics, then chart and plot
// them. It returns nothing after a full pass; a count that is not positive leaves early with what
// ScoldingPath decides.
std::optional<Next> CoefficientsOfOneFunction(MainProgram& program, CoefficientsPass& pass) {
  Console& console = program.console;
  SeriesValues& series = pass.series;
  PrintCentredTitle(console, "FOURIER SERIES COEFFICIENTS");
  console.NewLine();
  console.NewLine();
  // Both coefficient arrays are dimensioned before the harmonic loop assigns elements 1 to 10.
  series.cosineCoef.Dim(kHarmonics);
  series.sineCoef.Dim(kHarmonics);
  series.pi = kSinglePi;
  series.degreesPerRadian = Single(180.0 / series.pi);

  for (;;) {
    console.ReadLine("   How many data points will you give me per cycle", QuestionMark::kShown);
    pass.sampleCount = console.NextNumber();
    // Written as a negated comparison, so a value that is not a number would be refused along with
    // 0 and negatives. The refused count is still logged before leaving, whereas one above 100 is
    // merely asked for again.
    if (!(pass.sampleCount > 0)) {
      console.Results().Typed().Single("N", pass.sampleCount);
      return ScoldingPath(program);
    }
    if (!(pass.sampleCount > kMostSamples)) break;
    console.PrintLine("        Too many! Sorry.");
  }
  console.Print("   Ok, enter");
  console.PrintNumber(pass.sampleCount);
  console.PrintLine("sampled values, each followed by <ENTER>.");
  // The count was limited above, so i never passes 100. Element 0 is left alone.
  for (int i = 1; i <= pass.sampleCount; ++i) {
    console.ReadLine("", QuestionMark::kShown);
    pass.samples[static_cast<std::size_t>(i)] = console.NextNumber();
  }

  // Copies from element 1 because element 0 holds no sample: a count of 3 logs elements 1 to 3.
  console.Results()
      .Typed()
      .Single("N", pass.sampleCount)
      .Singles("samples", std::vector<float>(pass.samples.begin() + 1,
                                             pass.samples.begin() + 1 + static_cast<std::ptrdiff_t>(pass.sampleCount)));

  // The angle in radians between neighbouring samples for harmonic 1, and the factor that turns a
  // sum into a coefficient. Four samples give about 1.5708 and 0.5.
  pass.angleStep = Single(2 * 3.1415927 / pass.sampleCount);
  pass.scaleFactor = Single(2.0 / pass.sampleCount);
  series.averageValue = AverageOfSamples(pass.samples, pass.sampleCount);
  console.Print("   The average value is ");
  console.PrintWithTemplate("+#.###^^^^", {static_cast<double>(series.averageValue)});
  console.NewLine();

  pass.largestMagnitude = 0;
  // One pass over the harmonics computes everything but prints only A and B. Magnitudes and angles
  // are stored for the second table, and the running maximum becomes the chart's scale.
  for (int k = 1; k <= kHarmonics; ++k) {
    const Harmonic harmonic =
        HarmonicOfSamples(pass.samples, pass.sampleCount, pass.angleStep, pass.scaleFactor, k, series.pi);
    series.cosineCoef[k] = harmonic.cosineCoef;
    series.sineCoef[k] = harmonic.sineCoef;
    if (harmonic.magnitude > pass.largestMagnitude) pass.largestMagnitude = harmonic.magnitude;
    pass.magnitude[static_cast<std::size_t>(k)] = harmonic.magnitude;
    pass.phaseAngle[static_cast<std::size_t>(k)] = harmonic.phaseAngle;
    PrintResultLine(console, "A(", ") = ", k, series.cosineCoef[k], "B(", series.sineCoef[k]);
  }
  console.NewLine();
  for (int k = 1; k <= kHarmonics; ++k) {
    const auto index = static_cast<std::size_t>(k);
    PrintResultLine(console, "Mag(", ") =", k, pass.magnitude[index], "Ang(", pass.phaseAngle[index]);
  }
  console.NewLine();
  KeepAnswers(console.Results(), pass);
  // Set while the listing is still on the screen; ShowAmplitudeChart later sets extras of its own
  // for the chart.
  console.Keeper().SetExtras({NumbersToKeep(CoefficientsTable(pass))});
  console.WaitForReturn("   Hit <RETURN> to see the Fourier magnitudes.");

  // Must come before TermsOfSeries, which copies only the harmonics up to this count.
  series.harmonicCount = kHarmonics;
  ShowAmplitudeChart(program, pass.magnitude, pass.largestMagnitude, series.averageValue, TermsOfSeries(series));
  PlotSeries(program, series, pass.plot);
  OfferAmplitudeTable(program, series, pass.plot);

  // Everything is reset before the closing question, the F1 trap with it,
  // so F1 is an ordinary key there.
  console.NewLine();
  ClearAndReload(program);
  return std::nullopt;
}

}  // namespace

// Rounds the sum to a single after each addition, so the order of the samples can affect the last
// digits. The count must not be 0. Samples 1, 2, 3 and 6 give 12 / 4 = 3.
float AverageOfSamples(const SampleTable& samples, float sampleCount) {
  float sum = 0;
  for (int i = 1; i <= sampleCount; ++i) sum = Single(static_cast<double>(sum) + samples[static_cast<std::size_t>(i)]);
  return Single(sum / static_cast<double>(sampleCount));
}

// Correlates the samples with a cosine and a sine of k cycles, then turns the two coefficients
// into magnitude and angle in degrees. Sample i stands i steps into the cycle, so the last one
// falls on its end. With samples 0, -1, 0, 1 and k = 1 the cosine sum is 2, times 0.5 gives a
// coefficient of 1, and the sine coefficient comes out as 0.
Harmonic HarmonicOfSamples(const SampleTable& samples, float sampleCount, float angleStep, float scaleFactor, int k,
                           float pi) {
  float cosineSum = 0;
  float sineSum = 0;
  for (int i = 1; i <= sampleCount; ++i) {
    const double angle = static_cast<double>(i) * k * angleStep;
    const double sample = samples[static_cast<std::size_t>(i)];
    // The products are formed in double, but each running sum is rounded back to a single.
    cosineSum = Single(cosineSum + std::cos(angle) * sample);
    sineSum = Single(sineSum + std::sin(angle) * sample);
  }
  Harmonic harmonic;
  harmonic.cosineCoef = Single(static_cast<double>(cosineSum) * scaleFactor);
  harmonic.sineCoef = Single(static_cast<double>(sineSum) * scaleFactor);
  // Done before the magnitude and angle are derived, so rounding noise cannot produce an arbitrary
  // angle for a harmonic that is absent.
  if (std::fabs(harmonic.cosineCoef) < kSmallCoefficient) harmonic.cosineCoef = 0;
  if (std::fabs(harmonic.sineCoef) < kSmallCoefficient) harmonic.sineCoef = 0;

  const double p = harmonic.cosineCoef;
  // The sign is turned because the angle belongs to a cosine: a cos x + b sin x equals M cos(x +
  // angle). A pure sine, a = 0 and b = 2, therefore gets -90 degrees.
  const double q = -static_cast<double>(harmonic.sineCoef);
  harmonic.magnitude = Single(std::sqrt(p * p + q * q));
  // With no magnitude there is no direction, so the angle is set to 0. The next case handles p = 0
  // separately because q / p would divide by zero.
  if (harmonic.magnitude < kTiny) {
    harmonic.phaseAngle = 0;
  } else if (std::fabs(p) < kTiny) {
    harmonic.phaseAngle = q < 0 ? -90.0f : 90.0f;
  } else {
    float angle = Single(180 * std::atan(q / p) / pi);
    // The arctangent covers only -90 to 90 degrees, so a negative p needs half a turn more: a =
    // -1, b = -1 gives -45 + 180 = 135.
    if (p < 0) angle = Single(static_cast<double>(angle) + 180);
    // Brings the result back to at most 180: a = -1, b = 1 gives 45 + 180 = 225, which becomes
    // -135.
    if (angle > 180) angle = Single(static_cast<double>(angle) - 360);
    harmonic.phaseAngle = angle;
  }
  return harmonic;
}

Next RunCoefficientsTool(MainProgram& program) {
  return RunTool(program, kCoefficientsConventions, [&program]() -> std::optional<Next> {
    // Built anew inside the callback, so no samples or coefficients carry over from one function
    // to the next.
    CoefficientsPass pass;
    return CoefficientsOfOneFunction(program, pass);
  });
}

}  // namespace qx
