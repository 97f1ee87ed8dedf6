// How fast the services that every screen leans on are: number text,
// templates, line drawing and a long paste into a line input. Run:
// build-test/bin/bench_services
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <string>

#include "services/backend.h"
#include "services/console.h"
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

// The C library's shortest general form of the same numbers, the yardstick
// for NumberText.
void BM_SnprintfG(benchmark::State& state) {
  double value = 0.1f;
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%g", value));
    benchmark::DoNotOptimize(text);
    value += 1.25;
  }
}
BENCHMARK(BM_SnprintfG);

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

// A paste as a terminal delivers it: the digits and ENTER arrive in reads
// of kPasteReadKeys keys, so the program finds no key waiting at the end of
// each read and shows the screen before it waits for the next. Presenting
// writes every cell with its colours as a terminal presenter does, so each
// present costs what showing the whole screen costs.
constexpr std::size_t kPasteReadKeys = 4096;

class PasteBackend : public Backend {
 public:
  explicit PasteBackend(std::size_t length) : keys_(length, '7') { keys_ += '\r'; }
  void Present(const ScreenModel& model) override {
    frame_.clear();
    for (int row = 1; row <= kRows; ++row) {
      frame_ += "\x1b[" + std::to_string(row) + ";1H";
      for (int col = 1; col <= kCols; ++col) {
        const Cell& cell = model.At(row, col);
        frame_ += "\x1b[3" + std::to_string(cell.fg & 7) + ";4" + std::to_string(cell.bg & 7) + "m";
        frame_ += cell.ch;
      }
    }
    benchmark::DoNotOptimize(frame_.data());
    ++presents_;
  }
  // A read hands over its keys at once; at the end of a read nothing is
  // waiting until the program waits for the next.
  bool PollKeys() override {
    if (next_ >= keys_.size() || !inRead_) return false;
    const std::size_t end = std::min(keys_.size(), (next_ / kPasteReadKeys + 1) * kPasteReadKeys);
    for (; next_ < end; ++next_) Typed(std::string(1, keys_[next_]));
    inRead_ = false;
    return true;
  }
  void WaitKeys() override {
    inRead_ = true;
    PollKeys();
  }
  void Beep() override {}
  void Leave() override {}
  int Presents() const { return presents_; }

 private:
  std::string keys_;
  std::size_t next_ = 0;
  bool inRead_ = false;
  std::string frame_;
  int presents_ = 0;
};

// A paste of range(0) characters answered at a number prompt: the line
// input keeps 255 of them and ignores the rest. "presents" counts how
// often the screen was shown for one paste: once before each read.
void BM_PasteAtANumberPrompt(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  int presents = 0;
  for (auto _ : state) {
    PasteBackend backend(length);
    Console console(backend);
    console.ReadLine("   How many data points will you give me per cycle", QuestionMark::kShown);
    benchmark::DoNotOptimize(console.NextDouble());
    presents = backend.Presents();
  }
  state.counters["presents"] = presents;
}
BENCHMARK(BM_PasteAtANumberPrompt)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx

BENCHMARK_MAIN();
