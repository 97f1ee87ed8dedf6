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
//
// Then what a user gets: QXMAIN's own plot screens (the README's plot
// picture and cos t, typed into the plotter) as first shown in a terminal
// of 80x26 cells of 9x15 pixels, in sixel beside gnuplot's sixel plot of
// cos(x) with a grid at the same size (bytes and "of_gnuplot"), and the
// README's in kitty: the bytes on the wire, those of the PNG it carries,
// and its CPU time over that of the sixel picture, the two encoded in turn
// in one run ("kitty_over_sixel", the median of the pairs).
// Run: build-test/bin/bench_picture
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/demo_scene.h"
#include "apps/main_dispatch.h"
#include "platform/headless_backend.h"
#include "platform/kitty_image.h"
#include "platform/picture_presenter.h"
#include "services/console.h"
#include "services/run_on_console.h"
#include "shell/main_program.h"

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

// QXMAIN's plot screens, typed from the main menu with the default QXDAT
// (screen 9) in a folder of its own; the keys run out at the plot: the
// README's plot picture (five harmonics of a square wave) and cos t.
const char* const kPlotKeys[] = {
    "4{ENTER}2{ENTER}0{ENTER}5{ENTER}2{ENTER}0,1.273{ENTER}0,0{ENTER}0,0.424{ENTER}0,0{ENTER}0,0.255{ENTER}",
    "4{ENTER}2{ENTER}0{ENTER}2{ENTER}2{ENTER}1,0{ENTER}0,0{ENTER}",
};
const char* const kPlotNames[] = {"the README's plot", "cos t"};

ScreenModel PlotScreen(const char* keys) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qx-bench-picture";
  std::filesystem::create_directories(folder);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ofstream("QXDAT", std::ios::binary) << "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";
  HeadlessBackend backend(keys);
  Console console(backend);
  MainProgram program{console, {}};
  try {
    RunOnConsole(console, [&program] { RunQxMain(program); }, [](const ServiceError&) { return std::string(); });
  } catch (const ScriptExhausted&) {
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  if (console.Model().mode != 9) {
    std::fprintf(stderr, "the plot screen was not reached\n");
    std::exit(1);
  }
  return console.Model();
}

const ScreenModel& RealPlot(int which = 0) {
  static const ScreenModel plots[] = {PlotScreen(kPlotKeys[0]), PlotScreen(kPlotKeys[1])};
  return plots[which];
}

constexpr CellSizePx kPlotCell{9, 15};
constexpr int kPlotWindowRows = kRows + 1;

PicturePlacement PlotPlacement() { return {1, 1, kPlotCell, true, kPlotWindowRows, BlackFill(), std::nullopt}; }

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_RealPlotSixel(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    PicturePresenter presenter(PictureProtocol::kSixel);
    bytes = presenter.Update(RealPlot(static_cast<int>(state.range(0))), PlotPlacement()).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  const long gnuplot = GnuplotSixelBytes(kPlotCell.widthPx * kCols, kPlotCell.heightPx * kRows, "set grid; plot cos(x)");
  if (gnuplot > 0) state.counters["of_gnuplot"] = static_cast<double>(bytes) / static_cast<double>(gnuplot);
  state.SetLabel(std::string("QXMAIN's plot of ") + kPlotNames[state.range(0)] + ", sixel 9x15");
}
BENCHMARK(BM_RealPlotSixel)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_RealPlotKitty(benchmark::State& state) {
  std::size_t bytes = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double start = CpuSeconds();
    PicturePresenter sixel(PictureProtocol::kSixel);
    benchmark::DoNotOptimize(sixel.Update(RealPlot(), PlotPlacement()).size());
    const double between = CpuSeconds();
    PicturePresenter kitty(PictureProtocol::kKitty);
    bytes = kitty.Update(RealPlot(), PlotPlacement()).size();
    benchmark::DoNotOptimize(bytes);
    ratios.push_back((CpuSeconds() - between) / (between - start));
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  state.counters["kitty_over_sixel"] = ratios[ratios.size() / 2];
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["png_bytes"] =
      static_cast<double>(KittyImageOf(RealPlot().framebuffer, RealPlot().mode).bytes.size());
  state.SetLabel("QXMAIN's plot, kitty 9x15 (each iteration a sixel and a kitty picture)");
}
BENCHMARK(BM_RealPlotKitty)->Unit(benchmark::kMillisecond);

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
