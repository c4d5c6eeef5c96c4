// The whole tool as a user runs it, as whole processes.
//
//   whole_run compare [--bounds REPLACE,IN_PLACE] TOOL REPLACE_FLOOR IN_PLACE_FLOOR
//                     SKIPPED_SYNC [ROUNDS]
//     The tool answering Yes on a prefix whose kelto.ini is a few KiB, on
//     both of its paths: replacing the file, against REPLACE_FLOOR (the same
//     changes, each landed as the tool's replace lands one), and editing it
//     in place, as it does when the file has a second name, against
//     IN_PLACE_FLOOR (the same changes behind one undo journal); all four
//     again with their syncs made free (SKIPPED_SYNC preloaded). In turn,
//     ROUNDS times (default 61), each run from a settled disk and a fresh
//     copy of the file. Each floor's bytes are first compared with the
//     tool's, so that a floor that does less than the tool fails. Prints the
//     medians, for each path the median of the rounds' ratios of tool to
//     floor, and where the tool's time above its floor goes: into syncs, or
//     into everything else. With --bounds, exits 1 when a path's ratio is
//     above its bound. Then the peak check.
//   whole_run same-bytes TOOL REPLACE_FLOOR IN_PLACE_FLOOR SKIPPED_SYNC
//     Only that first comparison of bytes, one run of each: a floor that no
//     longer makes what the tool makes fails the tests, not only the bench.
//   whole_run peak TOOL
//     The tool's peak resident memory on a kelto.ini of 16 MiB, replaced
//     and edited in place, which must stay within 1.5 times the file. Exits
//     77 (skipped) when built with AddressSanitizer, whose own memory would
//     be counted.
//
// Either exits 1 when a run fails or leaves other bytes than the 21 changes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ini/ini_text.h"
#include "tests/bench/bench_support.h"
#include "tests/support/expected_profile.h"
#include "tests/support/file_bytes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

/// One finished process: its wall-clock time from spawn to reaping, and the
/// kernel's account of it.
struct Finished {
  double wallMs;
  double cpuMs;  // user and system
  long peakKiB;
  int status;
};

double Ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

/// Runs `argv` with `extraEnv` added to the environment, "y\n" or nothing
/// on its standard input and its standard output discarded. By fork, not
/// posix_spawn: a child that shares this process's memory until its exec
/// (vfork) is credited with this process's peak, and a forked one with its
/// resident set at the fork, so this process holds nothing large meanwhile.
Finished Run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             bool answerYes) {
  std::vector<char*> args, env;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  for (char** var = environ; *var; ++var) env.push_back(*var);
  for (const std::string& var : extraEnv) env.push_back(const_cast<char*>(var.c_str()));
  env.push_back(nullptr);
  int input[2];
  if (pipe(input) != 0) Fail("pipe");
  if (answerYes && write(input[1], "y\n", 2) != 2) Fail("write to pipe");
  close(input[1]);

  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child == 0) {
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (dup2(input[0], STDIN_FILENO) < 0 || dup2(devNull, STDOUT_FILENO) < 0) _exit(126);
    close(input[0]);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(input[0]);
  if (child < 0) Fail("fork for " + argv[0]);
  int status = 0;
  rusage usage = {};
  if (wait4(child, &status, 0, &usage) != child) Fail("wait for " + argv[0]);
  clock_gettime(CLOCK_MONOTONIC, &end);
  return {(end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6,
          Ms(usage.ru_utime) + Ms(usage.ru_stime), usage.ru_maxrss, status};
}

/// A scratch Wine prefix whose C:\windows\System\kelto.ini is restored from
/// a pristine copy before each run.
class Prefix {
 public:
  explicit Prefix(std::size_t size) {
    std::string pattern = (fs::temp_directory_path() / "plotter-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("mkdtemp");
    root_ = pattern;
    fs::create_directories(root_ + "/drive_c/windows/system");
    fs::create_directories(root_ + "/drive_c/windows/system32");
    kelto_ = root_ + "/drive_c/windows/system/kelto.ini";
    pristine_ = root_ + "/pristine.ini";
    secondName_ = root_ + "/second-name.ini";
    WriteKeltoIni(pristine_, size);
  }
  ~Prefix() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Prefix(const Prefix&) = delete;
  Prefix& operator=(const Prefix&) = delete;

  /// kelto.ini := the pristine copy, a new file renamed over it, with a
  /// second name outside its folder when `secondName` (which makes the tool
  /// edit it in place), and the file system's pending writes on disk, so
  /// that a timed run pays for no write-back but its own.
  void Restore(bool secondName = false) const {
    const std::string fresh = kelto_ + ".restore";
    fs::copy_file(pristine_, fresh, fs::copy_options::overwrite_existing);
    if (rename(fresh.c_str(), kelto_.c_str()) != 0) Fail("rename " + fresh);
    if (unlink(secondName_.c_str()) != 0 && errno != ENOENT) Fail("unlink " + secondName_);
    if (secondName && link(kelto_.c_str(), secondName_.c_str()) != 0) Fail("link " + kelto_);
    const int fd = open(kelto_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || syncfs(fd) != 0) Fail("syncfs " + kelto_);
    close(fd);
  }
  /// Whether kelto.ini holds the 21 changes and nothing lies beside it.
  /// Computes them anew each time, to hold no copy of the file while a
  /// program runs (see Run).
  bool HoldsTheChanges() const {
    const fs::directory_iterator entries(fs::path(kelto_).parent_path());
    if (std::distance(begin(entries), end(entries)) != 1) return false;
    std::string expected = ReadFileBytes(pristine_);
    for (const ExpectedSetting& setting : kExpectedProfile) {
      expected = SetProfileString(expected, kExpectedSection, setting.key, setting.value);
    }
    return ReadFileBytes(kelto_) == expected;
  }

  const std::string& root() const { return root_; }
  const std::string& kelto() const { return kelto_; }

 private:
  std::string root_, kelto_, pristine_, secondName_;
};

/// One of the programs compared: how it is run, and its runs.
struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  bool answerYes;
  std::vector<Finished> runs;
};

/// One path of the tool's, its floor, and both with their syncs made free,
/// in that order.
struct Path {
  std::string name;
  bool inPlace;
  double bound;  // 0: none
  std::vector<Contender> contenders;
};

/// One run of `c` on a fresh copy, which must succeed; `check` then judges
/// the bytes it left.
template <typename Check>
Finished RunOnce(const Prefix& prefix, const Path& path, const Contender& c, Check check) {
  prefix.Restore(path.inPlace);
  const Finished run = Run(c.argv, c.env, c.answerYes);
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    throw std::runtime_error(path.name + ", " + c.name + ": exit status " +
                             std::to_string(run.status));
  }
  check();
  if (!prefix.HoldsTheChanges()) {
    throw std::runtime_error(path.name + ", " + c.name +
                             ": kelto.ini does not hold exactly the 21 changes");
  }
  return run;
}

Finished RunOnce(const Prefix& prefix, const Path& path, const Contender& c) {
  return RunOnce(prefix, path, c, [] {});
}

/// The warm-up, not counted: one run of each, every one of which must leave
/// the very bytes the tool left on its path, so that a floor that skips
/// part of the work fails here, by name.
void WarmUp(const Prefix& prefix, const std::vector<Path>& paths) {
  const std::string toolWrote = prefix.root() + "/the-tool-wrote.ini";
  for (const Path& path : paths) {
    for (const Contender& c : path.contenders) {
      RunOnce(prefix, path, c, [&] {
        if (&c == &path.contenders.front()) {
          fs::copy_file(prefix.kelto(), toolWrote, fs::copy_options::overwrite_existing);
        } else if (ReadFileBytes(prefix.kelto()) != ReadFileBytes(toolWrote)) {
          throw std::runtime_error("FAILED: " + path.name + ", " + c.name +
                                   " wrote other bytes than the tool did");
        }
      });
    }
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F>
double MedianOf(const std::vector<Finished>& runs, F figure) {
  std::vector<double> values;
  for (const Finished& run : runs) values.push_back(figure(run));
  return Median(values);
}

double WallMs(const Finished& run) { return run.wallMs; }

/// Prints the path's ratio of tool to floor, its scatter and where the time
/// above the floor goes; whether the ratio keeps the bound.
bool Report(const Path& path, int rounds) {
  const std::vector<Contender>& c = path.contenders;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    ratios.push_back(c[0].runs[round].wallMs / c[1].runs[round].wallMs);
  }
  const double ratio = Median(ratios);
  const bool kept = path.bound == 0 || ratio <= path.bound;
  std::printf("%s, the tool takes %.3f times its floor (median of the rounds' ratios)",
              path.name.c_str(), ratio);
  if (path.bound == 0) {
    std::printf(", not bounded here.\n");
  } else {
    std::printf(", %s %.2f.\n", kept ? "within" : "FAILED: above", path.bound);
  }
  // How far the rounds scatter, to tell a verdict from the machine's noise.
  std::sort(ratios.begin(), ratios.end());
  std::printf("  The middle half of the rounds' ratios: %.3f to %.3f.\n", ratios[ratios.size() / 4],
              ratios[ratios.size() * 3 / 4]);
  const double tool = MedianOf(c[0].runs, WallMs), floor = MedianOf(c[1].runs, WallMs);
  const double toolFree = MedianOf(c[2].runs, WallMs), floorFree = MedianOf(c[3].runs, WallMs);
  std::printf("  Above the floor, %.1f ms: %.1f ms in syncs, %.1f ms in everything else.\n",
              tool - floor, (tool - toolFree) - (floor - floorFree), toolFree - floorFree);
  return kept;
}

int Compare(const std::string& tool, const std::string& replaceFloor,
            const std::string& inPlaceFloor, const std::string& skippedSync,
            double replaceBound, double inPlaceBound, int rounds) {
  const Prefix prefix(4 << 10);
  const std::string winePrefix = "WINEPREFIX=" + prefix.root();
  // The tool's undo journals on the file system measured, as its floor's:
  // the user's own state folder may lie on another disk.
  const std::string stateHome = "XDG_STATE_HOME=" + prefix.root() + "/state";
  const std::string preload = "LD_PRELOAD=" + skippedSync;
  // The sanitizers' run-time objects to a library preloaded before it.
  const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  const auto floorArgv = [&](const std::string& floor) {
    std::vector<std::string> argv = {floor, prefix.kelto(), kExpectedSection};
    for (const ExpectedSetting& setting : kExpectedProfile) {
      argv.insert(argv.end(), {setting.key, setting.value});
    }
    return argv;
  };
  const auto contenders = [&](const std::string& floor) {
    return std::vector<Contender>{
        {"the tool, Yes", {tool}, {winePrefix, stateHome}, true, {}},
        {"its floor", floorArgv(floor), {}, false, {}},
        {"the tool, syncs made free", {tool}, {winePrefix, stateHome, preload, asan}, true, {}},
        {"its floor, syncs made free", floorArgv(floor), {preload, asan}, false, {}},
    };
  };
  std::vector<Path> paths = {
      {"Replaced", false, replaceBound, contenders(replaceFloor)},
      {"Edited in place", true, inPlaceBound, contenders(inPlaceFloor)},
  };
  WarmUp(prefix, paths);
  if (rounds == 0) {
    std::puts("Both floors leave the bytes the tool leaves, on both of its paths.");
    return 0;
  }
  std::vector<std::pair<Path*, Contender*>> order;
  for (Path& path : paths) {
    for (Contender& c : path.contenders) order.emplace_back(&path, &c);
  }
  for (int round = 0; round < rounds; ++round) {
    // Forwards, then backwards: no contender always follows the same one.
    for (std::size_t i = 0; i < order.size(); ++i) {
      const auto& [path, c] = order[round % 2 ? order.size() - 1 - i : i];
      c->runs.push_back(RunOnce(prefix, *path, *c));
    }
  }

  std::printf("Whole processes on a %d-byte kelto.ini, %d rounds in turn, medians:\n",
              4 << 10, rounds);
  std::printf("  %-32s %9s %9s\n", "", "wall", "cpu");
  for (const Path& path : paths) {
    std::printf("  %s%s:\n", path.name.c_str(),
                path.inPlace ? " (the file has a second name)" : "");
    for (const Contender& c : path.contenders) {
      std::printf("    %-30s %6.1f ms %6.1f ms\n", c.name.c_str(), MedianOf(c.runs, WallMs),
                  MedianOf(c.runs, [](const Finished& r) { return r.cpuMs; }));
    }
  }
  bool kept = true;
  for (const Path& path : paths) kept = Report(path, rounds) && kept;
  std::printf("(The syncs: the tool's sync time less its floor's; the rest: the two with\n"
              "syncs made free, one less the other.)\n");
  return kept ? 0 : 1;
}

int Peak(const std::string& tool) {
#if defined(__SANITIZE_ADDRESS__)
  std::puts("skipped: an AddressSanitizer build counts its own memory");
  return 77;
#endif
  constexpr std::size_t kSize = 16 << 20;
  const Prefix prefix(kSize);
  int status = 0;
  // A second name for the file keeps it from being replaced: the edit in
  // place, with its undo journal, must keep within the bound too.
  for (const bool inPlace : {false, true}) {
    prefix.Restore(inPlace);
    const Finished run = Run(
        {tool}, {"WINEPREFIX=" + prefix.root(), "XDG_STATE_HOME=" + prefix.root() + "/state"}, true);
    const char* const how = inPlace ? "edited in place" : "replaced";
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || !prefix.HoldsTheChanges()) {
      std::printf("FAILED: the tool did not make the 21 changes to a 16 MiB kelto.ini %s\n", how);
      return 1;
    }
    const double times = run.peakKiB * 1024.0 / kSize;
    std::printf("Peak memory of the tool on a 16 MiB kelto.ini %s: %.1f MiB, %.2f times the file\n",
                how, run.peakKiB / 1024.0, times);
    if (times > 1.5) {
      std::printf("FAILED: more than 1.5 times the file\n");
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "compare") {
      double replaceBound = 0, inPlaceBound = 0;
      if (args.size() >= 2 && args[1] == "--bounds") {
        if (args.size() < 3 || std::sscanf(args[2].c_str(), "%lf,%lf", &replaceBound,
                                           &inPlaceBound) != 2) {
          throw std::invalid_argument("--bounds takes REPLACE,IN_PLACE, such as 1.15,1.25");
        }
        args.erase(args.begin() + 1, args.begin() + 3);
      }
      if (args.size() >= 5 && args.size() <= 6) {
        const int rounds = args.size() == 6 ? std::stoi(args[5]) : 61;
        if (rounds < 1) throw std::invalid_argument("ROUNDS must be 1 or more");
        const int compared =
            Compare(args[1], args[2], args[3], args[4], replaceBound, inPlaceBound, rounds);
        const int peak = Peak(args[1]);
        return compared != 0 ? compared : peak;
      }
    }
    if (args.size() == 5 && args[0] == "same-bytes") {
      return Compare(args[1], args[2], args[3], args[4], 0, 0, 0);
    }
    if (args.size() == 2 && args[0] == "peak") return Peak(args[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "whole_run: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: whole_run compare [--bounds REPLACE,IN_PLACE] TOOL REPLACE_FLOOR\n"
               "                         IN_PLACE_FLOOR SKIPPED_SYNC [ROUNDS]\n"
               "       whole_run same-bytes TOOL REPLACE_FLOOR IN_PLACE_FLOOR SKIPPED_SYNC\n"
               "       whole_run peak TOOL\n");
  return 2;
}
