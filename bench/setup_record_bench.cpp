// What loading QXDAT costs when the file is far larger than its six
// fields: the usual 19 bytes, then the same file stretched to 1 GiB with a
// hole after the fields; and a file whose first field is 1 GiB long (a
// hole alone), which is refused at its 256th character. Reports the time
// per load and the process's peak memory after the loads.
// Run: build-test/bin/bench_setup_record
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/setup_record.h"
#include "platform/headless_backend.h"

namespace qx {
namespace {

constexpr const char* kExample = "1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n";

// A scratch folder that is the current folder while the object lives.
class ScratchFolder {
 public:
  // A QXDAT of sizeBytes: the usual record followed by a hole, or with
  // withRecord false the hole alone.
  explicit ScratchFolder(std::uintmax_t sizeBytes, bool withRecord = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    std::ofstream(kSetupFileName, std::ios::binary) << (withRecord ? kExample : "");
    std::filesystem::resize_file(kSetupFileName, sizeBytes);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

double PeakMemoryMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_LoadSetupRecord(benchmark::State& state) {
  ScratchFolder folder(static_cast<std::uintmax_t>(state.range(0)));
  HeadlessBackend backend;
  Console console(backend);
  SetupRecord record;
  for (auto _ : state) {
    LoadSetupRecord(console, record);
    benchmark::DoNotOptimize(record);
  }
  state.counters["peakMiB"] = PeakMemoryMiB();
}
BENCHMARK(BM_LoadSetupRecord)->Arg(19)->Arg(1 << 30)->Unit(benchmark::kMicrosecond);

void BM_LoadSetupRecordWithAFirstFieldOf1GiB(benchmark::State& state) {
  ScratchFolder folder(std::uintmax_t{1} << 30, false);
  HeadlessBackend backend;
  Console console(backend);
  SetupRecord record;
  for (auto _ : state) {
    try {
      LoadSetupRecord(console, record);
      state.SkipWithError("a first field of 1 GiB was loaded");
      break;
    } catch (const ServiceError&) {
      console.Clear();  // the failed load left the file open
    }
  }
  state.counters["peakMiB"] = PeakMemoryMiB();
}
BENCHMARK(BM_LoadSetupRecordWithAFirstFieldOf1GiB)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qx

BENCHMARK_MAIN();
