// The CTest test profile_write_scaling. For kelto.ini files of 1 MiB and
// 16 MiB it requires of the 21 writes (Write21):
//   - exactly their edits in the file;
//   - a peak resident-set growth of at most three times the file's size;
//   - at most 64 times as long at 16 MiB as at 1 MiB: linear in the size
//     (a write that grew with the square of the size would take 256 times),
//     with room for caches, fixed costs and a loaded machine;
//   - with --times (make bench), also at most 30 times the time of one
//     durable replacing copy (CopyReplace) and at most 32 times as long at
//     16 MiB as at 1 MiB. These bounds hold on a quiet machine only, so
//     make test does not gate on them. No lower bound: the 21 syncs cost
//     the same at any size, and on a fast disk they are much of the 1 MiB
//     time, so a linear write may well take less than 16 times as long.
// Each timed run starts with the disk settled (nothing pending write-back),
// as when a user runs the tool once; the run of 21 writes then pays for the
// write-back it causes itself, as a real run does.
// Runs of the 21 writes and of the copy alternate; the copy's time is its
// fastest run, the writes' the sum of each write's fastest run. Load on the
// machine only ever adds time, and a short operation is more often spared
// by it than a long one, so these minima cancel it out of the ratios as far
// as they can. Exits 77 (skipped) in an unoptimised or AddressSanitizer
// build, whose times and memory are not the product's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tests/bench/bench_support.h"
#include "profile/plotter_profile.h"
#include "platform/win32_api.h"

namespace {

template <typename F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
  double writes = 0;  // the sum over the 21 writes of each one's fastest run
  double copy = std::numeric_limits<double>::infinity();
};

Timing Measure(const BenchFile& file, int runs) {
  const auto& entries = kVelorim415Profile.entries;
  std::vector<double> fastest(entries.size(), std::numeric_limits<double>::infinity());
  Timing timing;
  for (int run = 0; run < runs; ++run) {
    file.Restore();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      fastest[i] = std::min(fastest[i], Seconds([&] {
        if (!WritePrivateProfileStringA(kVelorim415Profile.section, entries[i].key,
                                        entries[i].value, file.dos.c_str())) {
          throw std::runtime_error("write refused");
        }
      }));
    }
    for (int copy = 0; copy < 3; ++copy) {
      file.Settle();
      timing.copy = std::min(timing.copy, Seconds([&] { CopyReplace(file.native); }));
    }
  }
  for (const double t : fastest) timing.writes += t;
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = RunPeakRssChild(argc, argv)) return *code;
  const bool checkTimes = argc > 1 && std::strcmp(argv[1], "--times") == 0;
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
  std::puts("skipped: an unoptimised or AddressSanitizer build");
  return 77;
#endif
  bool ok = true;
  const auto check = [&](bool holds, const char* what) {
    if (!holds) std::printf("FAILED: %s\n", what);
    ok = ok && holds;
  };
  struct Case {
    std::size_t size;
    int runs;
    Timing timing;
  } cases[] = {{1 << 20, 10, {}}, {16 << 20, 4, {}}};
  for (Case& c : cases) {
    const BenchFile file(c.size);
    Write21(file.dos);
    check(file.HoldsTheWrites(), "the 21 writes leave the file with exactly their edits");
    c.timing = Measure(file, c.runs);
    const double ratio = c.timing.writes / c.timing.copy;
    const double peak = static_cast<double>(PeakRssGrowth(c.size)) / c.size;
    std::printf("%2zu MiB: 21 writes %8.3f ms, copy %7.3f ms, ratio %5.1f, peak/size %.2f\n",
                c.size >> 20, c.timing.writes * 1e3, c.timing.copy * 1e3, ratio, peak);
    if (checkTimes) check(ratio <= 30, "the 21 writes take at most 30 copies");
    check(peak <= 3, "the peak memory of the writes is at most 3 times the file");
  }
  const double growth = cases[1].timing.writes / cases[0].timing.writes;
  std::printf("21 writes, 16 MiB / 1 MiB: %.1f\n", growth);
  check(growth <= 64, "16 times the file takes at most 64 times as long");
  if (checkTimes) {
    check(growth <= 32, "16 times the file takes at most 32 times as long");
  }
  return ok ? 0 : 1;
}
