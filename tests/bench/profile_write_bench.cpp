// The 21 writes of the plotter profile into kelto.ini files of 1 KiB, 1 MiB
// and 16 MiB, beside one replacing copy of the same file (CopyReplace), then
// a table of the two, their ratio and the writes' peak memory per file size.
// Times are wall-clock: much of the cost is in the kernel and the disk.
// Each write run starts from the pristine file, restored with the clock
// paused; the copy needs no restoring, as it leaves the bytes as they were.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/bench/bench_support.h"
#include "profile/plotter_profile.h"

namespace {

constexpr long kSizes[] = {1 << 10, 1 << 20, 16 << 20};

const BenchFile& FileOf(std::size_t size) {
  static std::map<std::size_t, std::unique_ptr<BenchFile>> files;
  auto& file = files[size];
  if (!file) file = std::make_unique<BenchFile>(size);
  return *file;
}

template <void (*write)(const std::string&)>
void BM_Writes(benchmark::State& state) {
  const BenchFile& file = FileOf(state.range(0));
  file.Restore();
  write(file.dos);
  if (!file.HoldsTheWrites()) state.SkipWithError("the writes did not all land");
  for (auto _ : state) {
    state.PauseTiming();
    file.Restore();
    state.ResumeTiming();
    write(file.dos);
  }
}

void BM_Copy(benchmark::State& state) {
  const BenchFile& file = FileOf(state.range(0));
  file.Restore();
  for (auto _ : state) {
    state.PauseTiming();
    file.Settle();
    state.ResumeTiming();
    CopyReplace(file.native);
  }
}

// Three repetitions, shown as their statistics; the table takes the fastest.
void Sizes(benchmark::internal::Benchmark* b) {
  for (const long size : kSizes) b->Arg(size);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->DisplayAggregatesOnly();
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
}

// "Write21": the 21 writes alone; "WritePlotterProfile": with the closing
// flush, which syncs the file and its folder to the disk.
BENCHMARK(BM_Writes<Write21>)->Name("Write21")->Apply(Sizes);
BENCHMARK(BM_Writes<WritePlotterProfile>)->Name("WritePlotterProfile")->Apply(Sizes);
BENCHMARK(BM_Copy)->Name("Copy")->Apply(Sizes);

/// Keeps the fastest repetition of each run, in milliseconds: its "min", or
/// the repetitions themselves when they are shown.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool fastest = run.run_type == Run::RT_Iteration || run.aggregate_name == "min";
      if (!fastest || run.error_occurred) continue;
      double& best = ms[run.run_name.function_name][std::stol(run.run_name.args)];
      const double time = run.GetAdjustedRealTime();
      if (best == 0 || time < best) best = time;
    }
  }
  std::map<std::string, std::map<long, double>> ms;
};

std::string SizeName(long size) {
  return size >= 1 << 20 ? std::to_string(size >> 20) + " MiB"
                         : std::to_string(size >> 10) + " KiB";
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = RunPeakRssChild(argc, argv)) return *code;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto& writes = collector.ms["Write21"];
  auto& flushed = collector.ms["WritePlotterProfile"];
  auto& copies = collector.ms["Copy"];
  std::printf("\n%-8s %12s %12s %10s %7s %10s\n", "size", "21 writes", "+ flush",
              "copy", "ratio", "peak/size");
  for (const long size : kSizes) {
    if (!writes.count(size) || !copies.count(size)) continue;
    const double peak = static_cast<double>(PeakRssGrowth(size)) / size;
    std::printf("%-8s %9.3f ms %9.3f ms %7.3f ms %7.1f %10.2f\n", SizeName(size).c_str(),
                writes[size], flushed.count(size) ? flushed[size] : 0.0, copies[size],
                writes[size] / copies[size], peak);
  }
  if (writes.count(1 << 20) && writes.count(16 << 20)) {
    std::printf("21 writes, 16 MiB / 1 MiB: %.1f (size ratio 16)\n",
                writes[16 << 20] / writes[1 << 20]);
  }
  return 0;
}
