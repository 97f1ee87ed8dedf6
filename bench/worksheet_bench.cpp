// A worksheet: QXMAIN's replay typing samples into the coefficients tool,
// from a key script file to the table screen kept as PNG and text, for 8
// and 100 samples, in one process. Its peer, python3 with numpy computing
// the same coefficients, and the same worksheets as whole processes beside
// it: bench/worksheet_numpy.py. Run: build-test/bin/bench_worksheet
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/main_dispatch.h"
#include "apps/replay.h"

namespace qx {
namespace {

// The square wave of the key scripts: 1 where cos >= 0, else -1.
std::string KeyScript(int samples) {
  std::string script = "{DOWN}{DOWN}{DOWN}\n1\n" + std::to_string(samples) + "\n";
  for (int i = 1; i <= samples; ++i) script += std::cos(2 * M_PI * i / samples) >= 0 ? "1\n" : "-1\n";
  return script;
}

void BM_Worksheet(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qx-bench-worksheet";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ofstream("QXDAT", std::ios::binary) << "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";
  std::ofstream("w.keys", std::ios::binary) << KeyScript(static_cast<int>(state.range(0)));
  // The replay lists the files it wrote on standard output.
  std::fflush(stdout);
  const int shown = ::dup(STDOUT_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  ::dup2(nowhere, STDOUT_FILENO);
  int status = 0;
  for (auto _ : state) {
    status |= ReplayKeyScript(QxMainRun(), "w.keys", "out");
    state.PauseTiming();
    std::filesystem::remove_all("out");
    state.ResumeTiming();
  }
  std::fflush(stdout);
  ::dup2(shown, STDOUT_FILENO);
  ::close(shown);
  ::close(nowhere);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  if (status != 0) state.SkipWithError("the replay failed");
}
BENCHMARK(BM_Worksheet)->Arg(8)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qx

BENCHMARK_MAIN();
