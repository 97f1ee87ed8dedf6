// What the picture presenter sends and how long it takes: the first
// picture of a plot screen (the demonstration scene on the 640x350 screen)
// and one typed character at its prompt, in sixel at the screen's own cell
// size (8x14) and at two others (9x15 enlarged, 6x13 shrunk), and in kitty.
// The bytes are reported as counters. Where gnuplot is installed, the bytes
// of its sixel plot of cos(x) with a grid at the same size are printed
// first, for comparison. Run: build-test/bin/bench_picture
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

void BM_FirstPicture(benchmark::State& state) {
  const Setting& setting = kSettings[state.range(0)];
  const PicturePlacement placement{1, 1, setting.cellSize, true};
  std::size_t bytes = 0;
  for (auto _ : state) {
    PicturePresenter presenter(setting.protocol);
    bytes = presenter.Update(Frames().plot, placement).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(Label(setting));
}
BENCHMARK(BM_FirstPicture)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_TypedCharacter(benchmark::State& state) {
  const Setting& setting = kSettings[state.range(0)];
  const PicturePlacement placement{1, 1, setting.cellSize, true};
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PicturePresenter presenter(setting.protocol);
    presenter.Update(Frames().plot, placement);
    state.ResumeTiming();
    bytes = presenter.Update(Frames().typed, placement).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(Label(setting));
}
BENCHMARK(BM_TypedCharacter)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The bytes of gnuplot's sixel plot of cos(x) with a grid, 640x350; 0 when
// gnuplot is not installed.
long GnuplotSixelBytes() {
  std::FILE* pipe =
      ::popen("gnuplot -e 'set term sixelgd size 640,350; set grid; plot cos(x)' 2>/dev/null | wc -c", "r");
  if (pipe == nullptr) return 0;
  long bytes = 0;
  if (std::fscanf(pipe, "%ld", &bytes) != 1) bytes = 0;
  ::pclose(pipe);
  return bytes;
}

}  // namespace
}  // namespace qx

int main(int argc, char** argv) {
  if (const long bytes = qx::GnuplotSixelBytes(); bytes > 0) {
    std::printf("gnuplot sixelgd, plot cos(x) with a grid, 640x350: %ld bytes\n", bytes);
  } else {
    std::printf("gnuplot not installed: no comparison\n");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
