// How fast the services that every screen leans on are: number text,
// templates and line drawing. Run: build-test/bin/bench_services
#include <benchmark/benchmark.h>

#include "services/graphics.h"
#include "services/number_text.h"

namespace qx {
namespace {

void BM_NumberText(benchmark::State& state) {
  double value = 0.1f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberText(value));
    value += 1.25;
  }
}
BENCHMARK(BM_NumberText);

void BM_TemplateWithExponent(benchmark::State& state) {
  const std::vector<TemplateItem> items{1.2071067690849304};
  for (auto _ : state) benchmark::DoNotOptimize(FormatWithTemplate("+####.#####^^^^", items));
}
BENCHMARK(BM_TemplateWithExponent);

// A plot's worth of segments on the 640x350 screen, styled and clipped.
void BM_PlotLines(benchmark::State& state) {
  Framebuffer fb;
  Graphics graphics;
  graphics.Reset(fb, 9);
  graphics.SetViewport(0, 0, 630, 290);
  graphics.SetWindow(0, -1.05, 6.33, 1.05);
  for (auto _ : state) {
    for (int i = 0; i < 126; ++i) {
      const double t = i * 0.05;
      graphics.Line(fb, WorldPoint{t, -1.0}, WorldPoint{t + 0.05, 1.0}, 4, LineShape::kSegment, 0x6666);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlotLines);

}  // namespace
}  // namespace qx

BENCHMARK_MAIN();
