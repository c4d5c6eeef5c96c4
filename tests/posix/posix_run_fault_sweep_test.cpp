// The --yes run (posix_run.h) with one system call of its write path failed
// at a time, on each way a write lands: every kind of call the table makes,
// at each occurrence a clean run of that path makes in the writes Swept()
// names, with EIO and with ENOSPC. Each run is a child process, as the tool
// is; the parent judges what the run says against the file it leaves:
//   - exit status 0 and "Settings applied" only over the configured file,
//     exit status 1 with a line of cause right above the error box otherwise;
//   - a failed run leaves the file before the failing write or the one after
//     it, byte for byte, and a second name still shares it;
//   - nothing is left beside it (a temporary, a journal) but what a line
//     names, or what was there before the write began;
//   - a sync failed with EIO is never passed over in silence;
//   - the line's claim is true: "the file is as it was" means the file
//     before the failing write, "the write landed" the file after it, "may
//     be damaged" names where the old bytes are kept, and that exists; and
//     no other program runs here, so "another program" is never right.
#include "app/posix/posix_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ini/ini_text.h"
#include "platform/failure_cause.h"
#include "platform/posix/files/system_calls.h"
#include "platform/win32_api.h"
#include "tests/posix/files/system_call_script.h"
#include "tests/support/expected_profile.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The 21 settings, then the commit of TIniFile's destructor (a flush).
constexpr int kWrites = 22;
// The writes swept, at every occurrence of every kind: the first three
// (the file created or first edited, a line added to a short section), the
// fourth (a value replaced by one of its size), the sixth (one replaced by a
// shorter one: an edit in place is cut), the last and the commit. The other
// writes take the steps of the second and third on a longer file; with
// PLOTTER_FAULT_SWEEP=all in the environment they are swept too.
bool Swept(int write) {
  static const bool all = [] {
    const char* sweep = std::getenv("PLOTTER_FAULT_SWEEP");
    return sweep && std::strcmp(sweep, "all") == 0;
  }();
  return all || write <= 4 || write == 6 || write >= 21;
}

constexpr int kMaxCalls = 8192;  // a run makes about 600

// In the order of SystemCall.
const char* const kCallNames[] = {"open",     "openat",    "fstat",     "fstatat",   "pread",
                                  "pwrite",   "fsync",     "fdatasync", "ftruncate", "fallocate",
                                  "renameat", "linkat",    "unlinkat",  "flock",     "fchown",
                                  "fchmod",   "fgetxattr", "pwritev",   "lseek"};
static_assert(sizeof kCallNames / sizeof kCallNames[0] ==
              static_cast<std::size_t>(SystemCall::kLseek) + 1);
constexpr int kKinds = sizeof kCallNames / sizeof kCallNames[0];

const char* CallName(SystemCall call) { return kCallNames[static_cast<int>(call)]; }

// [Recent Files] after the section moves with each line added; Baud Rate
// shrinks, so that an edit in place is cut.
const std::string kSeed =
    "; plotter\r\n[Plotter Settings]\r\nPort=1\r\nBaud Rate=12345\r\n"
    "[Recent Files]\r\nFile1=a.plt\r\n";

enum class Landing { kNewFile, kReplaced, kEditedInPlace, kJournalPresent };

struct PathCase {
  const char* name;
  Landing landing;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

/// The file, or none.
using FileState = std::optional<std::string>;

FileState ReadState(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return ReadFileBytes(path);
}

std::set<std::string> EntriesOf(const std::string& folder);

/// What stands in the prefix `prefix` but its drive and the state folder
/// that holds the undo journals (XDG_STATE_HOME is the prefix's "state"),
/// and what that folder holds, as "state/plotter-setup/NAME".
std::set<std::string> Leftovers(const std::string& prefix) {
  std::set<std::string> names;
  for (const std::string& name : EntriesOf(prefix)) {
    if (name != "drive_c" && name != "state") names.insert(name);
  }
  for (const std::string& name : EntriesOf(prefix + "/state/plotter-setup")) {
    names.insert("state/plotter-setup/" + name);
  }
  return names;
}

std::set<std::string> EntriesOf(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

/// What a child records for the parent: shared memory, mapped before fork.
struct Trace {
  int fired;      // the hook failed its call
  int write;      // the write under way, from 1
  int calls;
  int misplaced;  // a write began on a file other than the one planned (clean run)
  SystemCall kinds[kMaxCalls];
  unsigned char writes[kMaxCalls];
};

// What the child's open() stand-in compares with, set before each fork.
Trace* trace = nullptr;
std::string folderPath, filePath;
const std::vector<FileState>* planned = nullptr;

/// Notes that a write (or the commit) begins at the call numbered `at`.
void NoteWriteBegins(int at) {
  ++trace->write;
  if (at >= 0 && at < kMaxCalls) trace->writes[at] = static_cast<unsigned char>(trace->write);
  if (trace->write <= kWrites && ReadState(filePath) != (*planned)[trace->write - 1]) {
    ++trace->misplaced;
  }
}

/// The number of the call that opened the file's folder, while no other
/// call has followed it; -1 otherwise.
int folderOpenedAt = -1;

/// open() noting where each write begins: the run's first write opens the
/// file's folder and locks it at once (the undo journal's look in the same
/// folder locks nothing), the commit opens the file.
int OpenNotingEachWrite(const char* path, int flags, mode_t mode) {
  if ((flags & O_DIRECTORY) != 0 && folderPath == path) {
    folderOpenedAt = trace->calls - 1;
  } else if (filePath == path) {
    NoteWriteBegins(trace->calls - 1);
  }
  return open(path, flags, mode);
}

/// fstatat() noting the later writes of the run, which find the folder they
/// hold still at its path.
int FstatAtNotingEachWrite(int dirFd, const char* path, struct stat* info, int flags) {
  if (dirFd == AT_FDCWD && folderPath == path) NoteWriteBegins(trace->calls - 1);
  return fstatat(dirFd, path, info, flags);
}

/// Called by the hook before it counts `call`: a lock that follows the
/// folder's open at once begins a write there.
void NoteLockOfTheFolder(SystemCall call) {
  if (call == SystemCall::kFlock && folderOpenedAt >= 0 && folderOpenedAt == trace->calls - 1) {
    NoteWriteBegins(folderOpenedAt);
  }
  folderOpenedAt = -1;
}

struct Fault {
  SystemCall call;
  int occurrence;  // 0: none
  int error;
};

/// One run: its prefix, laid out fresh, the fault it makes and its child.
struct SweepRun {
  SweepRun(Fault made, int in) : fault(made), write(in) {}
  Fault fault;
  int write;  // the write under way when the fault is made
  std::unique_ptr<ScratchDir> dir;
  std::string prefix, folder, file;
  std::set<std::string> left;  // what the layout left beside the file: the journal
  Trace* trace = nullptr;
  std::string out, err;  // where the child's stdout and stderr go
  pid_t child = -1;
};

struct Outcome {
  int status;
  std::string out, err;
  FileState file;
  std::string second;  // the second name's bytes, where there is one
  std::set<std::string> folder, prefix;  // entries of the file's folder and of the prefix
};

// Runs made at once, one a core: a child spends much of its time in the
// kernel, creating and removing files.
constexpr int kAtOnce = 2;

class FaultSweepTest : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    io_ = std::make_unique<ScratchDir>();
    void* shared = mmap(nullptr, sizeof(Trace) * kAtOnce, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    traces_ = static_cast<Trace*>(shared);
    states_.push_back(Initial());
    std::string text = states_.back().value_or("");
    for (const ExpectedSetting& setting : kExpectedProfile) {
      text = SetProfileString(text, kExpectedSection, setting.key, setting.value);
      states_.push_back(text);
    }
    states_.push_back(text);  // the commit changes no byte
    planned = &states_;
  }
  void TearDown() override {
    if (traces_) munmap(traces_, sizeof(Trace) * kAtOnce);
  }

  Landing landing() const { return GetParam().landing; }
  bool linked() const { return landing() != Landing::kNewFile && landing() != Landing::kReplaced; }

  /// The file before the run: a failed restore of a journalled edit leaves
  /// the edit's bytes uncut and its journal, as undo_journal_test shows.
  FileState Initial() const {
    if (landing() == Landing::kNewFile) return std::nullopt;
    if (landing() == Landing::kJournalPresent) {
      return SetProfileString(kSeed, kExpectedSection, "Port", "1234");
    }
    return kSeed;
  }

  /// Lays out a fresh prefix for `run`, the `slot`th of those made at once.
  void LayOut(SweepRun* run, int slot) {
    run->dir = std::make_unique<ScratchDir>();
    run->prefix = std::getenv("WINEPREFIX");
    run->folder = run->prefix + "/drive_c/windows/system";
    run->file = run->folder + "/kelto.ini";
    run->trace = &traces_[slot];
    run->out = io_->Native("out" + std::to_string(slot));
    run->err = io_->Native("err" + std::to_string(slot));
    fs::create_directories(run->folder);
    run->left.clear();
    if (landing() == Landing::kNewFile) return;
    WriteFileBytes(run->file, kSeed);
    if (linked()) fs::create_hard_link(run->file, run->dir->Native("second.ini"));
    if (landing() != Landing::kJournalPresent) return;
    {
      SystemCallScript script;
      script.Fail(SystemCall::kFdatasync, 2, EIO);  // the edit's sync
      script.Fail(SystemCall::kPwrite, 1, EIO);     // putting the old bytes back
      ASSERT_FALSE(WritePrivateProfileStringA(kExpectedSection, "Port", "1234",
                                              "C:\\windows\\System\\kelto.ini"));
      TakeFailureCause();
    }
    ASSERT_EQ(ReadState(run->file), states_[0]);
    run->left = Leftovers(run->prefix);
    ASSERT_EQ(run->left.size(), 1u) << "the journal";
  }

  /// Starts the tool's --yes run on `run`'s prefix in a child, with its
  /// fault made.
  static void Start(SweepRun* run) {
    std::memset(run->trace, 0, sizeof(Trace));
    trace = run->trace;
    folderPath = run->folder;
    filePath = run->file;
    std::fflush(nullptr);
    run->child = fork();
    if (run->child != 0) return;
    setenv("WINEPREFIX", run->prefix.c_str(), 1);
    const int outFd = open(run->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(run->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0) _exit(100);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    SystemCalls() = SystemCallsOfTheSystem();
    SystemCalls().open = OpenNotingEachWrite;
    SystemCalls().fstatat = FstatAtNotingEachWrite;
    // The hook still sees every sync; what a sync makes durable is for the
    // crash tests, and the disk's waits would make the sweep a slow one.
    SystemCalls().fsync = [](int) { return 0; };
    SystemCalls().fdatasync = [](int) { return 0; };
    const Fault fault = run->fault;
    SetSystemCallHook([fault](SystemCall call, int occurrence) {
      NoteLockOfTheFolder(call);
      if (trace->calls < kMaxCalls) {
        trace->kinds[trace->calls] = call;
        trace->writes[trace->calls] = static_cast<unsigned char>(trace->write);
      }
      ++trace->calls;
      if (call == fault.call && occurrence == fault.occurrence) {
        trace->fired = 1;
        return fault.error;
      }
      return 0;
    });
    // Ended as the tool ends, by exit(), whose handlers remove the run's
    // undo journal.
    std::exit(RunUnattended("plotter-setup"));
  }

  /// Waits for `run`'s child; what it left.
  Outcome Finish(const SweepRun& run) const {
    int status = -1;
    waitpid(run.child, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadFileBytes(run.out);
    outcome.err = ReadFileBytes(run.err);
    outcome.file = ReadState(run.file);
    if (linked()) outcome.second = ReadFileBytes(run.dir->Native("second.ini"));
    outcome.folder = EntriesOf(run.folder);
    outcome.prefix = Leftovers(run.prefix);
    return outcome;
  }

  /// Which of the planned files `state` is, beside write `k`.
  std::string Describe(const FileState& state, int k) const {
    const auto write = static_cast<std::size_t>(k);
    if (state == states_[write - 1]) return "the file before that write";
    if (state == states_[write]) return "the file after that write";
    if (state == states_.back()) return "the configured file";
    for (std::size_t j = 0; j < states_.size(); ++j) {
      if (states_[j] == state) {
        return j == 0 ? "the file before the run" : "the file after write " + std::to_string(j);
      }
    }
    return state ? "a file of " + std::to_string(state->size()) + " bytes, none planned"
                 : "no file";
  }

  /// What is wrong with `outcome` of `run`; nothing when all is well.
  std::vector<std::string> Judge(const Outcome& outcome, const SweepRun& run) const {
    std::vector<std::string> wrong;
    const int k = run.write;
    const FileState& before = states_[static_cast<std::size_t>(k - 1)];
    const FileState& after = states_[static_cast<std::size_t>(k)];
    const FileState& configured = states_.back();
    std::string cause;  // a failed run's line of cause
    {
      std::vector<std::string> lines;
      std::size_t start = 0;
      while (start < outcome.err.size()) {
        const std::size_t end = outcome.err.find('\n', start);
        lines.push_back(outcome.err.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      // The line of cause is the one right above the error box; warnings
      // (a journal kept aside, say) may come before it.
      bool causeAboveBox = false;
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i + 1] != "== Application Error ==") continue;
        causeAboveBox = lines[i].rfind("plotter-setup: ", 0) == 0;
        if (causeAboveBox && outcome.status != 0) cause = lines[i];
      }
      if (outcome.status == 1 && !causeAboveBox) {
        wrong.push_back("exit 1 without a line of cause right above the error box");
      }
    }
    if (outcome.status == 0) {
      if (outcome.file != configured) wrong.push_back("exit 0 over " + Describe(outcome.file, k));
      if (outcome.out != "Settings applied\n") wrong.push_back("exit 0, stdout: " + outcome.out);
      // A sync that fails may be passed over only where a line says what
      // was given up (an undo journal that could not be kept), or where a
      // full disk refused an undo journal, which the next folder then took.
      if ((run.fault.call == SystemCall::kFsync || run.fault.call == SystemCall::kFdatasync) &&
          run.fault.error == EIO && outcome.err.empty()) {
        wrong.push_back("a failed sync passed over in silence");
      }
    } else if (outcome.status == 1) {
      if (!outcome.out.empty()) wrong.push_back("exit 1, stdout: " + outcome.out);
    } else {
      wrong.push_back("exit status " + std::to_string(outcome.status));
    }
    if (outcome.status != 0 && outcome.file != before && outcome.file != after) {
      wrong.push_back("the file is neither before nor after write " + std::to_string(k) + ": " +
                      Describe(outcome.file, k));
    }
    if (linked() && outcome.file && outcome.second != *outcome.file) {
      wrong.push_back("the second name no longer shares the file");
    }
    std::string kept;
    if (const std::size_t at = cause.find("kept in '"); at != std::string::npos) {
      kept = cause.substr(at + 9, cause.find('\'', at + 9) - at - 9);
    }
    // Before the first write has changed anything, what the layout left is
    // still there by right.
    const bool untouched = k == 1 && outcome.file == before;
    // Or what a line names, as a journal it says it kept aside.
    const auto named = [&](const std::string& path) {
      return path == kept || outcome.err.find(path) != std::string::npos;
    };
    for (const std::string& name : outcome.folder) {
      if (name != "kelto.ini" && !named(run.folder + "/" + name)) {
        wrong.push_back("left beside the file: " + name);
      }
    }
    for (const std::string& name : outcome.prefix) {
      if (!named(run.prefix + "/" + name) &&
          !(untouched && run.left.count(name) != 0)) {
        wrong.push_back("left in the prefix: " + name);
      }
    }
    if (cause.find("the file is as it was") != std::string::npos && outcome.file != before) {
      wrong.push_back("says the file is as it was; it is " + Describe(outcome.file, k));
    }
    if (cause.find("the write landed") != std::string::npos && outcome.file != after) {
      wrong.push_back("says the write landed; it is " + Describe(outcome.file, k));
    }
    if (cause.find("may be damaged") != std::string::npos) {
      if (kept.empty()) {
        wrong.push_back("says the file may be damaged, and names no copy kept");
      } else if (!fs::exists(kept)) {
        wrong.push_back("names a copy kept that does not exist");
      }
    }
    if (cause.find("another program") != std::string::npos) {
      wrong.push_back("blames another program");
    }
    return wrong;
  }

  /// The occurrences to fail of each kind, from the clean run's trace: each
  /// with the write it comes in.
  static std::vector<std::pair<Fault, int>> Occurrences(const Trace& clean) {
    std::vector<std::pair<Fault, int>> swept;
    int seen[kKinds] = {};
    for (int i = 0; i < clean.calls; ++i) {
      const int occurrence = ++seen[static_cast<int>(clean.kinds[i])];
      // What comes before the first write opens its folder (following the
      // links of a name not yet there) is that write's.
      const int write = std::max<int>(1, clean.writes[i]);
      if (Swept(write)) swept.push_back({{clean.kinds[i], occurrence, 0}, write});
    }
    return swept;
  }

  std::unique_ptr<ScratchDir> io_;  // the children's stdout and stderr
  Trace* traces_ = nullptr;         // one for each run made at once
  std::vector<FileState> states_;   // before write 1, after each write
};

std::string ErrnoName(int error) { return error == EIO ? "EIO" : "ENOSPC"; }

TEST_P(FaultSweepTest, WhatTheRunSaysIsWhatTheFileHolds) {
  // The clean run: where each write begins, and that it passes through the
  // planned files.
  Trace clean;
  {
    SweepRun run({SystemCall::kOpen, 0, 0}, 0);
    ASSERT_NO_FATAL_FAILURE(LayOut(&run, 0));
    Start(&run);
    const Outcome outcome = Finish(run);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_EQ(outcome.out, "Settings applied\n");
    ASSERT_EQ(outcome.file, states_.back());
    ASSERT_EQ(run.trace->write, kWrites) << "writes seen";
    ASSERT_EQ(run.trace->misplaced, 0) << "writes that began on a file not planned";
    ASSERT_LT(run.trace->calls, kMaxCalls);
    clean = *run.trace;
  }
  std::vector<SweepRun> runs;
  for (const auto& [where, k] : Occurrences(clean)) {
    ASSERT_GE(k, 1);
    for (const int error : {EIO, ENOSPC}) {
      runs.emplace_back(Fault{where.call, where.occurrence, error}, k);
    }
  }
  // What went wrong, and the line: the occurrences and their writes.
  std::map<std::string, std::vector<std::pair<int, int>>> failures;
  int failed = 0;
  for (std::size_t next = 0; next < runs.size(); next += kAtOnce) {
    const std::size_t end = std::min(runs.size(), next + kAtOnce);
    for (std::size_t i = next; i < end; ++i) {
      ASSERT_NO_FATAL_FAILURE(LayOut(&runs[i], static_cast<int>(i - next)));
      Start(&runs[i]);
    }
    for (std::size_t i = next; i < end; ++i) {
      SweepRun& run = runs[i];
      const Outcome outcome = Finish(run);
      ASSERT_TRUE(run.trace->fired) << CallName(run.fault.call) << " " << run.fault.occurrence;
      const std::vector<std::string> wrong = Judge(outcome, run);
      if (!wrong.empty()) {
        ++failed;
        std::string cause;
        if (const std::size_t at = outcome.err.find("plotter-setup: "); at != std::string::npos) {
          cause = outcome.err.substr(at + 15, outcome.err.find('\n', at) - at - 15);
          for (std::size_t p; (p = cause.find(run.prefix)) != std::string::npos;) {
            cause.replace(p, run.prefix.size(), "$WINEPREFIX");
          }
        }
        for (const std::string& judgement : wrong) {
          failures[std::string(CallName(run.fault.call)) + " " + ErrnoName(run.fault.error) +
                   ": " + judgement + "\n      line: " + (cause.empty() ? "(none)" : cause)]
              .push_back({run.fault.occurrence, run.write});
        }
      }
      run.dir.reset();
    }
  }
  std::string summary;
  for (const auto& [what, occurrences] : failures) {
    summary += "  " + std::string(GetParam().name) + " " + what + "\n      occurrence/write:";
    for (const auto& [n, k] : occurrences) {
      summary += " " + std::to_string(n) + "/" + std::to_string(k);
    }
    summary += "\n";
  }
  std::printf("%s: %d calls in a clean run, %zu runs\n", GetParam().name, clean.calls,
              runs.size());
  EXPECT_EQ(failed, 0) << failed << " of " << runs.size() << " runs judged wrong:\n" << summary;
}

const PathCase kPaths[] = {
    {"NewFile", Landing::kNewFile},
    {"Replaced", Landing::kReplaced},
    {"EditedInPlace", Landing::kEditedInPlace},
    {"JournalPresent", Landing::kJournalPresent},
};

INSTANTIATE_TEST_SUITE_P(Paths, FaultSweepTest, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
