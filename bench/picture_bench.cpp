// What the picture presenter sends and how long it takes: the first
// picture of a plot screen (the demonstration scene on the 640x350 screen)
// and one typed character at its prompt (typed and erased again), in sixel
// at the screen's own cell size (8x14) and at two others (9x15 enlarged,
// 6x13 shrunk), and in kitty.
// The bytes are reported as counters. Sixel pictures go on cells painted
// black, as the terminal backend sends them where the terminal erases in
// the background colour. Where gnuplot is installed, the bytes of its
// sixel plot of cos(x) with a grid at 640x350 and on each setting's 80x25
// cells are printed first, for comparison, and those of a plot like QX's
// (one period, a grid of 12 by 10 dotted lines, two captions).
// Run: build-test/bin/bench_picture
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/demo_scene.h"
#include "platform/headless_backend.h"
#include "platform/picture_presenter.h"
#include "services/console.h"

namespace qx {
namespace {

// Keeps every screen the console presents.
class RecordingBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  void Present(const ScreenModel& model) override {
    HeadlessBackend::Present(model);
    frames.push_back(model);
  }
  std::vector<ScreenModel> frames;
};

// The plot screen as first shown, and the same with one character typed.
struct PlotFrames {
  ScreenModel plot;
  ScreenModel typed;
};

const PlotFrames& Frames() {
  static const PlotFrames frames = [] {
    RecordingBackend backend("x{ENTER}");
    Console console(backend);
    ShowDemoScene(console, 9);
    return PlotFrames{backend.frames.at(0), backend.frames.at(1)};
  }();
  return frames;
}

// What the text presenter sends to paint the 80x25 cells black.
std::string BlackFill() {
  std::string fill = "\x1b[0;38;5;16;48;5;16m";
  for (int row = 1; row <= kRows; ++row) fill += "\x1b[" + std::to_string(row) + "H\x1b[80X";
  return fill;
}

struct Setting {
  PictureProtocol protocol;
  std::optional<CellSizePx> cellSize;
};

const Setting kSettings[] = {
    {PictureProtocol::kSixel, CellSizePx{8, 14}},
    {PictureProtocol::kSixel, CellSizePx{9, 15}},
    {PictureProtocol::kSixel, CellSizePx{6, 13}},
    {PictureProtocol::kKitty, CellSizePx{9, 15}},
};

std::string Label(const Setting& setting) {
  const char* name = setting.protocol == PictureProtocol::kSixel ? "sixel" : "kitty";
  return std::string(name) + " " + std::to_string(setting.cellSize->widthPx) + "x" +
         std::to_string(setting.cellSize->heightPx);
}

// The bytes of a gnuplot sixel plot of widthPx x heightPx; 0 when gnuplot
// is not installed.
long GnuplotSixelBytes(int widthPx, int heightPx, const std::string& commands) {
  const std::string size = std::to_string(widthPx) + "," + std::to_string(heightPx);
  std::FILE* pipe =
      ::popen(("gnuplot -e 'set term sixelgd size " + size + "; " + commands + "' 2>/dev/null | wc -c").c_str(), "r");
  if (pipe == nullptr) return 0;
  long bytes = 0;
  if (std::fscanf(pipe, "%ld", &bytes) != 1) bytes = 0;
  ::pclose(pipe);
  return bytes;
}

// gnuplot's sixel plot of cos(x) with a grid on the 80x25 cells of a
// setting, the yardstick of its sixel picture.
long GnuplotOnTheCells(const Setting& setting) {
  return GnuplotSixelBytes(setting.cellSize->widthPx * kCols, setting.cellSize->heightPx * kRows,
                           "set grid; plot cos(x)");
}

// With gnuplot installed, a sixel picture also reports its bytes as a part
// of gnuplot's plot of cos(x) with a grid at the same size ("of_gnuplot").
void BM_FirstPicture(benchmark::State& state) {
  const Setting& setting = kSettings[state.range(0)];
  const PicturePlacement placement{1, 1, setting.cellSize, true, kRows + 1, BlackFill(), std::nullopt};
  std::size_t bytes = 0;
  for (auto _ : state) {
    PicturePresenter presenter(setting.protocol);
    bytes = presenter.Update(Frames().plot, placement).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  if (setting.protocol == PictureProtocol::kSixel) {
    if (const long gnuplot = GnuplotOnTheCells(setting); gnuplot > 0) {
      state.counters["of_gnuplot"] = static_cast<double>(bytes) / static_cast<double>(gnuplot);
    }
  }
  state.SetLabel(Label(setting));
}
BENCHMARK(BM_FirstPicture)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The picture is shown once and the character typed at its prompt: the
// bytes are those of that patch. Then each iteration erases the character
// and types it again, two patches of the same cells.
void BM_TypedCharacter(benchmark::State& state) {
  const Setting& setting = kSettings[state.range(0)];
  const PicturePlacement placement{1, 1, setting.cellSize, true, kRows + 1, BlackFill(), std::nullopt};
  PicturePresenter presenter(setting.protocol);
  presenter.Update(Frames().plot, placement);
  const std::size_t bytes = presenter.Update(Frames().typed, placement).size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(presenter.Update(Frames().plot, placement).size());
    benchmark::DoNotOptimize(presenter.Update(Frames().typed, placement).size());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(Label(setting));
}
BENCHMARK(BM_TypedCharacter)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qx

int main(int argc, char** argv) {
  const long plain = qx::GnuplotSixelBytes(640, 350, "set grid; plot cos(x)");
  const long likeQx = qx::GnuplotSixelBytes(640, 350, 
      "set xrange [0:2*pi]; set xtics 2*pi/12; set ytics 0.2; set grid xtics ytics lt 0 lw 1; set format x \"\"; "
      "set format y \"\"; set key off; "
      "set label 1 \"The horiz.(time) range is from 0 to one period of the fundamental.\" at screen 0.05,0.08; "
      "set label 2 \"Function extrema:  Fmin=   -1.00    and Fmax=   +1.00\" at screen 0.05,0.04; plot cos(x)");
  if (plain > 0) {
    std::printf("gnuplot sixelgd, plot cos(x) with a grid, 640x350: %ld bytes\n", plain);
    std::printf("gnuplot sixelgd, one period of cos(x), a 12x10 dotted grid, two captions: %ld bytes\n", likeQx);
    for (const qx::Setting& setting : qx::kSettings) {
      if (setting.protocol != qx::PictureProtocol::kSixel) continue;
      std::printf("gnuplot sixelgd, plot cos(x) with a grid, on the cells of %s: %ld bytes\n",
                  qx::Label(setting).c_str(), qx::GnuplotOnTheCells(setting));
    }
  } else {
    std::printf("gnuplot not installed: no comparison\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
