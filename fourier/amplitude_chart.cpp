/*
 * Draws eleven filled bars in world coordinates in which the largest harmonic reaches height 1,
 * then sets the labels by text row and column. What the screen keeps (sound, unscaled bar values,
 * description) is handed over before the wait for RETURN.
 */
#include "fourier/amplitude_chart.h"

#include <optional>

#include "fourier/picture_description.h"
#include "fourier/plot_frame.h"

namespace qx {

void ShowAmplitudeChart(MainProgram& program, const std::array<float, 11>& magnitude, float largestMagnitude,
                        float averageValue, SeriesTerms terms, StepPosition where) {
  Console& console = program.console;
  const int graphicsMode = program.setup.graphicsMode;
  SwitchToGraphicsScreen(program, where);
  console.Viewport(70, 0, 639, PictureViewportBottom(graphicsMode));
  // The right edge at 12 leaves room for the last bar, which ends at 10.3, and the top at 1.1
  // leaves a margin above a bar of height 1.
  console.Window(-0.02, -0.02, 12, 1.1);
  console.Line(WorldPoint{0, 0}, WorldPoint{11, 0});

  // Colour 7 on the two-colour screen shows as its only colour.
  const int barColour = graphicsMode == 2 ? 7 : 1;
  const double barWidth = 0.3f;
  // A magnitude of 2 with a largest of 4 gives height 0.5. The zero test avoids dividing by 0 and
  // flattens the average's bar too, even when the average is not 0.
  auto barHeight = [largestMagnitude](double value) { return largestMagnitude == 0 ? 0.0 : value / largestMagnitude; };
  console.Line(WorldPoint{0, 0}, WorldPoint{barWidth, barHeight(averageValue)}, barColour, LineShape::kFilledBox);
  for (int k = 1; k <= 10; ++k) {
    console.Line(WorldPoint{static_cast<double>(k), 0},
                 WorldPoint{k + barWidth, barHeight(magnitude[static_cast<std::size_t>(k)])}, barColour,
                 LineShape::kFilledBox);
  }

  console.Locate(22, 6);
  for (int k = 0; k <= 10; ++k) {
    console.Print("   ");
    console.PrintNumber(k);
  }
  console.Locate(23, 28);
  console.Print(" Harmonic Number (freq.)");
  console.Locate(1, 30);
  console.Print("Fourier Amplitudes");
  console.Locate(12, 2);
  console.Print("Mag");
  CsvTable bars{{"harmonic", "magnitude"}, {{0, averageValue}}};
  for (int k = 1; k <= 10; ++k) bars.rows.push_back({static_cast<float>(k), magnitude[static_cast<std::size_t>(k)]});
  // terms is moved from here, so nothing after this line may read it.
  console.Keeper().SetExtras({SoundToKeep(std::move(terms)), NumbersToKeep(std::move(bars))});
  console.DescribeScreen(DescribeChart(magnitude, largestMagnitude, averageValue));
  console.Locate(24, 13);
  console.WaitForReturn("Hit <RETURN> to see the f(t) given by these 10 harmonics.");
}

}  // namespace qx
