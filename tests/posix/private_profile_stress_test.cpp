// The POSIX profile service against other writers and sudden death.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include "ini/ini_text.h"
#include "profile/plotter_profile.h"
#include "tests/support/scratch_dir.h"
#include "platform/win32_api.h"

namespace {

/// Runs `work` in a child process; returns its pid.
template <typename Work>
pid_t Spawn(Work work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(ProfileServiceStressTest, ConcurrentWritersLoseNoUpdate) {
  ScratchDir dir;
  const std::string path = dir.Dos("kelto.ini");
  constexpr int kWrites = 60;
  auto writer = [&](char name) {
    return [&path, name] {
      for (int i = 0; i < kWrites; ++i) {
        const std::string key = name + std::to_string(i);
        if (!WritePrivateProfileStringA("Plotter Settings", key.c_str(),
                                        key.c_str(), path.c_str())) {
          return false;
        }
      }
      return true;
    };
  };
  const pid_t a = Spawn(writer('A'));
  const pid_t b = Spawn(writer('B'));
  EXPECT_EQ(WaitFor(a), 0);
  EXPECT_EQ(WaitFor(b), 0);

  for (const char name : {'A', 'B'}) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string key = name + std::to_string(i);
      EXPECT_EQ(ReadProfileValue("Plotter Settings", key, path), key);
    }
  }
}

// Killed at any moment, a run of the 21 writes leaves the file as it was
// before one of them or after the last, never anything in between.
TEST(ProfileServiceStressTest, KilledWriterLeavesAWholeFile) {
  ScratchDir dir;
  const std::string path = dir.Dos("kelto.ini");
  std::string original = "; kept\r\n[Plotter Settings]\r\nPort=1\r\n";
  while (original.size() < (2 << 20)) {
    original += "[Job " + std::to_string(original.size()) + "]\r\nPen=1\r\n";
  }
  std::vector<std::string> states = {original};
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    states.push_back(SetProfileString(states.back(), kVelorim415Profile.section,
                                      entry.key, entry.value));
  }
  auto run = [&path] {
    WritePlotterProfile(path);
    return true;
  };

  dir.WriteFile("kelto.ini", original);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitFor(Spawn(run)), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  std::mt19937 random(42);
  std::uniform_int_distribution<long> moment(0, whole.count());
  int midway = 0;
  for (int round = 0; round < 25; ++round) {
    dir.WriteFile("kelto.ini", original);
    const pid_t child = Spawn(run);
    usleep(static_cast<useconds_t>(moment(random)));
    kill(child, SIGKILL);
    WaitFor(child);

    const std::string file = dir.ReadFile("kelto.ini");
    bool whole_state = false;
    for (size_t k = 0; k < states.size() && !whole_state; ++k) {
      whole_state = file == states[k];
      midway += whole_state && k > 0 && k + 1 < states.size();
    }
    ASSERT_TRUE(whole_state) << "torn file in round " << round;
    // Killed between naming its copy and renaming it, a writer leaves the
    // copy under its pending name; the next write removes it.
    const std::set<std::string> entries = dir.Entries();
    EXPECT_TRUE(entries == std::set<std::string>{"kelto.ini"} ||
                entries == (std::set<std::string>{".kelto.ini.pending", "kelto.ini"}))
        << "round " << round;
    ASSERT_TRUE(WritePrivateProfileStringA("Plotter Settings", "Port", "2", path.c_str()));
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"kelto.ini"}) << "round " << round;
    // The end of that run, as its commit ends it: its locks go.
    ASSERT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str()));
  }
  RecordProperty("killed_midway", midway);
}

/// Whether `pid` holds open a file of `folder` that is not yet kelto.ini:
/// its unnamed or named temporary file, so a write is under way.
bool WritingTemporary(pid_t pid, const std::string& folder) {
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.rfind(folder + "/", 0) == 0 && target != folder + "/kelto.ini") return true;
  }
  return false;
}

class SignalDuringWriteTest : public ::testing::TestWithParam<int> {};

// A signal that ends the process, arriving while a large file is being
// replaced, takes effect only once the write is whole: the file is the old
// one or the new one, nothing is left beside it, and the process ends by
// that signal. SIGKILL cannot wait: the file is whole, and only the copy's
// pending name may be left, which the next write removes.
TEST_P(SignalDuringWriteTest, EndsTheProcessWithNothingLeftBehind) {
  const int signal = GetParam();
  ScratchDir dir;
  std::string original = "[Plotter Settings]\r\nPort=1\r\n";
  original += std::string(128 << 20, ';') + "\r\n";
  const std::string written = SetProfileString(original, "Plotter Settings", "Port", "3");
  dir.WriteFile("kelto.ini", original);
  const std::string path = dir.Dos("kelto.ini");

  const pid_t child = fork();
  if (child == 0) {
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    WritePrivateProfileStringA("Plotter Settings", "Port", "3", path.c_str());
    _exit(0);
  }
  bool underWay = false;
  for (int tries = 0; tries < 200000 && !underWay; ++tries) {
    underWay = WritingTemporary(child, dir.Native());
    if (waitpid(child, nullptr, WNOHANG) != 0) break;
  }
  kill(child, signal);
  const int status = WaitFor(child);
  ASSERT_TRUE(underWay) << "the write ended before it was seen under way";

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
  const std::string file = dir.ReadFile("kelto.ini");
  EXPECT_TRUE(file == original || file == written) << "a torn file";
  if (signal != SIGKILL) {
    EXPECT_EQ(file, written) << "the write completes first";
  }
  if (signal == SIGKILL) {
    std::set<std::string> entries = dir.Entries();
    entries.erase(".kelto.ini.pending");
    EXPECT_EQ(entries, std::set<std::string>{"kelto.ini"});
  } else {
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"kelto.ini"});
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWriteTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
