// The crash-point sweep's driver: runs a program under ptrace and holds it
// at the entry of its Nth system call, and judges a profile file against
// the states a run may leave.
//
//   crash_point trace [--no-tmpfile] -- PROGRAM ARGS...
//       runs PROGRAM to its end; prints "change N NUMBER" for each system
//       call it makes that may change a file, "call N NUMBER" for the
//       others, then "exit STATUS".
//   crash_point stop N [--no-tmpfile] [--hook COMMAND] [--go-on] -- PROGRAM ARGS...
//       holds PROGRAM at the entry of its Nth system call (counted from 1,
//       after its exec), runs COMMAND with sh -c while it is held, then
//       kills it with SIGKILL, or with --go-on lets it run to its end;
//       prints "stopped N NUMBER". A program that ends, and one let go on
//       when it ends, prints "exit STATUS".
//   crash_point judge OLD FILE [--complete]
//       exit 0 when FILE holds OLD with the first k of the run's 22 writes
//       (the 21 settings and the final commit) for some k, or is missing
//       where OLD is "-" (no file before); prints the k. --complete
//       accepts only every write. Exit 1, with what is wrong, otherwise.
// PROGRAM's standard output is /dev/null. --no-tmpfile makes every open with O_TMPFILE fail with EOPNOTSUPP, as on
// file systems without unnamed files, so that a write takes the named
// temporary.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ini/ini_text.h"
#include "tests/support/expected_profile.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "crash_point: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(3);
}

struct Options {
  long stopAt = 0;  // 0: run to the end
  bool noTmpfile = false;
  bool goOn = false;
  std::string hook;
  std::vector<char*> program;
};

/// Whether the tracee, stopped at a system call's entry, opens an unnamed
/// file (openat with O_TMPFILE).
bool OpensUnnamedFile(const user_regs_struct& regs) {
  return regs.orig_rax == SYS_openat && (regs.rdx & O_TMPFILE) == O_TMPFILE;
}

/// Whether the call the tracee is stopped at may change what a file system
/// holds: write, sync, cut, reserve, name, unname, create, or change a
/// file's metadata. Anything unknown counts as a change.
bool MayChangeFiles(const user_regs_struct& regs) {
  switch (regs.orig_rax) {
    case SYS_openat:
      return (regs.rdx & (O_CREAT | O_TRUNC | O_TMPFILE)) != 0;
    case SYS_ioctl:
      return regs.rsi != FS_IOC_GETFLAGS && regs.rsi != FS_IOC_FSGETXATTR &&
             regs.rsi != TCGETS;
    case SYS_read: case SYS_pread64: case SYS_readv: case SYS_close: case SYS_fstat:
    case SYS_newfstatat: case SYS_statx: case SYS_lseek: case SYS_getdents64:
    case SYS_mmap: case SYS_munmap: case SYS_mprotect: case SYS_brk: case SYS_madvise:
    case SYS_rt_sigaction: case SYS_rt_sigprocmask: case SYS_flock: case SYS_fcntl:
    case SYS_fstatfs: case SYS_statfs: case SYS_fgetxattr: case SYS_flistxattr:
    case SYS_getxattr: case SYS_lgetxattr: case SYS_listxattr: case SYS_llistxattr:
    case SYS_readlink: case SYS_readlinkat: case SYS_getuid: case SYS_geteuid:
    case SYS_getgid: case SYS_getegid: case SYS_getgroups: case SYS_getpid:
    case SYS_gettid: case SYS_sysinfo: case SYS_getrlimit: case SYS_prlimit64:
    case SYS_arch_prctl: case SYS_set_tid_address: case SYS_set_robust_list:
    case SYS_rseq: case SYS_getrandom: case SYS_access: case SYS_faccessat:
    case SYS_faccessat2: case SYS_uname: case SYS_clock_nanosleep: case SYS_nanosleep:
    case SYS_futex: case SYS_dup: case SYS_dup2: case SYS_dup3: case SYS_umask:
    case SYS_getcwd: case SYS_sched_getaffinity: case SYS_exit_group:
      return false;
    default:
      return true;
  }
}

int Trace(const Options& options) {
  const pid_t child = fork();
  if (child < 0) Die("fork");
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) Die("PTRACE_TRACEME");
    // The program's output would mix with the driver's.
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0) Die("/dev/null");
    raise(SIGSTOP);
    execvp(options.program[0], options.program.data());
    Die(std::string("exec ") + options.program[0]);
  }
  int status;
  if (waitpid(child, &status, 0) != child) Die("waitpid");
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  bool execed = false;
  bool failNext = false;  // the call at whose exit a failure is put in place
  long count = 0;
  int signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) Die("PTRACE_SYSCALL");
    signal = 0;
    if (waitpid(child, &status, 0) != child) Die("waitpid");
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      std::printf("exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status)
                                                 : 128 + WTERMSIG(status));
      return 0;
    }
    if (!WIFSTOPPED(status)) continue;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      execed = true;
      continue;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal meant for the program: pass it on.
      if (WSTOPSIG(status) != SIGTRAP) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info;
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) {
      Die("PTRACE_GET_SYSCALL_INFO");
    }
    if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      if (failNext) {
        user_regs_struct regs;
        ptrace(PTRACE_GETREGS, child, nullptr, &regs);
        regs.rax = static_cast<unsigned long long>(-EOPNOTSUPP);
        ptrace(PTRACE_SETREGS, child, nullptr, &regs);
        failNext = false;
      }
      continue;
    }
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !execed) continue;
    ++count;
    const unsigned long long number = info.entry.nr;
    if (count == options.stopAt) {
      std::printf("stopped %ld %llu\n", count, number);
      std::fflush(stdout);
      if (!options.hook.empty()) {
        const int hook = std::system(options.hook.c_str());
        if (hook != 0) std::fprintf(stderr, "crash_point: the hook exited %d\n", hook);
      }
      if (!options.goOn) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return 0;
      }
      if (ptrace(PTRACE_DETACH, child, nullptr, nullptr) != 0) Die("PTRACE_DETACH");
      if (waitpid(child, &status, 0) != child) Die("waitpid");
      std::printf("exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      return 0;
    }
    user_regs_struct regs;
    if (ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0) Die("PTRACE_GETREGS");
    if (options.stopAt == 0) {
      std::printf("%s %ld %llu\n", MayChangeFiles(regs) ? "change" : "call", count, number);
    }
    if (options.noTmpfile) {
      if (OpensUnnamedFile(regs)) {
        // An invalid number makes the kernel skip the call.
        regs.orig_rax = static_cast<unsigned long long>(-1);
        ptrace(PTRACE_SETREGS, child, nullptr, &regs);
        failNext = true;
      }
    }
  }
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Where `a` and `b` first differ.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

int Judge(const std::string& oldPath, const std::string& path, bool complete) {
  std::optional<std::string> state;
  if (oldPath != "-") {
    state = ReadFile(oldPath);
    if (!state) Die("read " + oldPath);
  }
  const std::optional<std::string> file = ReadFile(path);
  if (!file) {
    if (!state && !complete) {
      std::printf("0\n");
      return 0;
    }
    std::printf("torn: %s is missing\n", path.c_str());
    return 1;
  }
  // State k: the first k writes made; the final commit changes no byte, so
  // the 22nd state has the bytes of the 21st.
  std::vector<std::string> states;
  if (state) states.push_back(*state);
  std::string text = state.value_or("");
  for (const auto& [key, value] : kExpectedProfile) {
    text = SetProfileString(text, kExpectedSection, key, value);
    states.push_back(text);
  }
  const std::size_t first = complete ? states.size() - 1 : 0;
  for (std::size_t k = first; k < states.size(); ++k) {
    if (*file == states[k]) {
      std::printf("%zu\n", k + (state ? 0 : 1));
      return 0;
    }
  }
  // The nearest state, to say how the file is torn.
  std::size_t nearest = first, agreed = 0;
  for (std::size_t k = first; k < states.size(); ++k) {
    const std::size_t same = FirstDifference(*file, states[k]);
    if (same >= agreed) nearest = k, agreed = same;
  }
  std::printf("torn: %zu bytes, none of the %s states; the nearest (%zu writes, %zu bytes) "
              "differs from byte %zu\n",
              file->size(), complete ? "complete" : "valid", nearest + (state ? 0 : 1),
              states[nearest].size(), agreed);
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: crash_point trace [--no-tmpfile] -- PROGRAM ARGS...\n"
               "       crash_point stop N [--no-tmpfile] [--hook COMMAND] [--go-on] -- PROGRAM ARGS...\n"
               "       crash_point judge OLD FILE [--complete]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  if (verb == "judge") {
    if (argc < 4 || argc > 5) return Usage();
    const bool complete = argc == 5 && std::strcmp(argv[4], "--complete") == 0;
    if (argc == 5 && !complete) return Usage();
    return Judge(argv[2], argv[3], complete);
  }
  Options options;
  int i = 2;
  if (verb == "stop") {
    if (argc < 3) return Usage();
    options.stopAt = std::strtol(argv[i++], nullptr, 10);
    if (options.stopAt <= 0) return Usage();
  } else if (verb != "trace") {
    return Usage();
  }
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--no-tmpfile") == 0) {
      options.noTmpfile = true;
    } else if (std::strcmp(argv[i], "--go-on") == 0) {
      options.goOn = true;
    } else if (std::strcmp(argv[i], "--hook") == 0 && i + 1 < argc) {
      options.hook = argv[++i];
    } else {
      return Usage();
    }
  }
  if (i + 1 >= argc) return Usage();
  options.program.assign(argv + i + 1, argv + argc);
  options.program.push_back(nullptr);
  return Trace(options);
}
