#include "fourier/picture_description.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "services/file_channel.h"
#include "services/number_text.h"

namespace qx {

namespace {

// A number as the program prints it, without the blank of a positive
// sign ("1.27323949337006", "-.5", "5E-02"), as the file channel writes it.
std::string Number(double value) { return FileNumberText(value); }

// A value as the plot's caption prints Fmax and Fmin, without the blanks
// that fill the field: "+1.00", "-12.50".
std::string CaptionNumber(float value) {
  std::string text = FormatWithTemplate("+####.##", {static_cast<double>(value)});
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// "1", "1 and 2", "1, 2 and 3".
std::string ListOf(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

int WholeDegrees(double degrees) { return static_cast<int>(std::nearbyint(degrees)); }

// The most crossings named one by one; the rest are counted.
constexpr std::size_t kCrossingsNamed = 12;

}  // namespace

// Zero crossings, from the plotted points as the table lists them (t and
// degrees grown as the plot grows them), over one period of a periodic
// curve, so the point after the last plotted one is the first again, at
// 360 degrees:
// - a crossing lies between two plotted values of opposite sign; its
//   degrees are found on the straight line between the two points, as the
//   curve is drawn, and rounded to whole degrees (360 counts as 0);
// - values that are exactly 0 between two of opposite sign make one
//   crossing, at the first of them;
// - a curve that only touches zero (the same sign on both sides) does not
//   cross it.
std::vector<int> ZeroCrossingsDeg(const SeriesValues& series, const PlotValues& plot) {
  std::vector<int> crossings;
  const std::vector<PlotTableRow> rows = PlotTableRows(series, plot);
  const auto signOf = [](float value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
  const auto count = static_cast<long>(rows.size());
  long last = count - 1;  // the last value that is not 0, counted from the end of the period before
  while (last >= 0 && signOf(rows[static_cast<std::size_t>(last)].value) == 0) --last;
  if (last < 0) return crossings;  // 0 everywhere
  last -= count;
  // Degrees of point i, where i < 0 counts in the period before.
  const auto degreesAt = [&](long i) {
    return i < 0 ? rows[static_cast<std::size_t>(i + count)].degrees - 360.0
                 : static_cast<double>(rows[static_cast<std::size_t>(i)].degrees);
  };
  const auto valueAt = [&](long i) { return rows[static_cast<std::size_t>(i < 0 ? i + count : i)].value; };
  for (long i = 0; i < count; ++i) {
    const int sign = signOf(valueAt(i));
    if (sign == 0) continue;
    if (sign != signOf(valueAt(last))) {
      double degrees = degreesAt(last + 1);
      if (last + 1 == i) {
        const double before = valueAt(last);
        degrees = degreesAt(last) + (degreesAt(i) - degreesAt(last)) * before / (before - valueAt(i));
      }
      const int whole = (WholeDegrees(degrees) % 360 + 360) % 360;
      crossings.push_back(whole);
    }
    last = i;
  }
  std::sort(crossings.begin(), crossings.end());
  return crossings;
}

// The plot, in this order:
// 1. what is plotted: f(t) over one period of the fundamental, t in
//    degrees from 0 to 360, and how many points;
// 2. Fmax and Fmin as the caption prints them ("+####.##"), each at the
//    whole degrees of the first plotted point that has it (an extreme that
//    only the average value reaches, which no point has, is named so); a
//    curve whose points are all alike is said to be that value everywhere;
// 3. where it crosses zero (ZeroCrossingsDeg), or that it stays above or
//    below zero, or that it is 0 at every point;
// 4. the terms it sums: the average value, how many harmonics, and the
//    cosine and sine coefficient of each harmonic that is not 0, then the
//    harmonics that are 0. Coefficients in the program's number text.
std::vector<std::string> DescribePlot(const SeriesValues& series, const PlotValues& plot) {
  std::vector<std::string> sentences;
  const std::vector<PlotTableRow> rows = PlotTableRows(series, plot);
  sentences.push_back("The plot: f(t) over one period, t from 0 to 360 degrees, " + std::to_string(rows.size()) +
                      " points.");

  auto where = [&rows](float value) -> std::string {
    for (const PlotTableRow& row : rows) {
      if (row.value == value) return " at " + std::to_string(WholeDegrees(row.degrees)) + " degrees";
    }
    return " (the average value)";
  };
  bool allAlike = !rows.empty();
  for (const PlotTableRow& row : rows) allAlike = allAlike && row.value == rows.front().value;
  if (allAlike && plot.Fmax == plot.Fmin) {
    sentences.push_back("f(t) is " + CaptionNumber(plot.Fmax) + " at every point: Fmax= " + CaptionNumber(plot.Fmax) +
                        " and Fmin= " + CaptionNumber(plot.Fmin) + ".");
  } else {
    sentences.push_back("Fmax= " + CaptionNumber(plot.Fmax) + where(plot.Fmax) + ", Fmin= " + CaptionNumber(plot.Fmin) +
                        where(plot.Fmin) + ".");
  }

  const std::vector<int> crossings = ZeroCrossingsDeg(series, plot);
  if (!crossings.empty()) {
    std::vector<std::string> named;
    for (std::size_t i = 0; i < crossings.size() && i < kCrossingsNamed; ++i)
      named.push_back(std::to_string(crossings[i]));
    std::string sentence = "It crosses zero " + std::to_string(crossings.size()) +
                           (crossings.size() == 1 ? " time, at " : " times, at ") + ListOf(named);
    if (crossings.size() > kCrossingsNamed) {
      sentence += " and " + std::to_string(crossings.size() - kCrossingsNamed) + " more";
    }
    sentences.push_back(sentence + " degrees.");
  } else if (plot.Fmin > 0) {
    sentences.push_back("It does not cross zero: it stays above it.");
  } else if (plot.Fmax < 0) {
    sentences.push_back("It does not cross zero: it stays below it.");
  } else if (plot.Fmax == 0 && plot.Fmin == 0) {
    sentences.push_back("It is 0 at every point.");
  } else {
    sentences.push_back("It does not cross zero.");
  }

  int harmonics = 0;
  for (int n = 1; n <= series.harmonicCount; ++n) ++harmonics;
  sentences.push_back("It sums the average value " + Number(series.averageValue) + " and " + std::to_string(harmonics) +
                      (harmonics == 1 ? " harmonic." : " harmonics."));
  std::vector<std::string> zero;
  for (int n = 1; n <= harmonics; ++n) {
    const float cosine = series.cosineCoef[n];
    const float sine = series.sineCoef[n];
    if (cosine == 0 && sine == 0) {
      zero.push_back(std::to_string(n));
      continue;
    }
    sentences.push_back("Harmonic " + std::to_string(n) + ": cos " + Number(cosine) + ", sin " + Number(sine) + ".");
  }
  if (!zero.empty() && static_cast<int>(zero.size()) == harmonics) {
    sentences.push_back(harmonics == 1 ? "It is 0." : "Every one is 0.");
  } else if (zero.size() == 1) {
    sentences.push_back("Harmonic " + zero.front() + " is 0.");
  } else if (!zero.empty()) {
    sentences.push_back("Harmonics " + ListOf(zero) + " are 0.");
  }
  return sentences;
}

// The chart, in this order:
// 1. what it shows: a bar for each harmonic number 0 to 10, bar 0 the
//    average value, every bar's height in proportion to the largest
//    magnitude of harmonics 1 to 10;
// 2. each bar's value in order, one sentence each, in number text;
// 3. which of harmonics 1 to 10 is the largest (all of them when several
//    are equally large), or that every one is 0 and no bar is drawn.
std::vector<std::string> DescribeChart(const std::array<float, 11>& magnitude, float largestMagnitude,
                                       float averageValue) {
  std::vector<std::string> sentences;
  sentences.push_back("Bars of the Fourier amplitudes, harmonic 0 (the average value) to 10.");
  sentences.push_back("Harmonic 0: " + Number(averageValue) + ".");
  for (std::size_t k = 1; k <= 10; ++k) {
    sentences.push_back("Harmonic " + std::to_string(k) + ": " + Number(magnitude[k]) + ".");
  }
  if (largestMagnitude == 0) {
    sentences.push_back("Every harmonic is 0: no bar is drawn.");
    return sentences;
  }
  std::vector<std::string> largest;
  for (std::size_t k = 1; k <= 10; ++k) {
    if (magnitude[k] == largestMagnitude) largest.push_back(std::to_string(k));
  }
  sentences.push_back((largest.size() == 1 ? "The largest is harmonic " : "The largest are harmonics ") +
                      ListOf(largest) + ": " + Number(largestMagnitude) + ".");
  return sentences;
}

}  // namespace qx
