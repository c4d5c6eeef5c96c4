// Holds the tool at a point of its run for a test: preloaded, it stops the
// process (SIGSTOP) right after its Nth fsync or fdatasync returns, N from
// PLOTTER_PAUSE_AT_SYNC, so that the test can change the world around it and
// then let it go on (SIGCONT). Each write of the tool syncs, so N counts
// progress through the run. Without the variable, or with 0, it never stops.
#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<long> syncs{0};

void CountSync() {
  static const long pauseAt = [] {
    const char* value = std::getenv("PLOTTER_PAUSE_AT_SYNC");
    return value ? std::atol(value) : 0L;
  }();
  const int saved = errno;
  if (pauseAt > 0 && ++syncs == pauseAt) raise(SIGSTOP);
  errno = saved;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  const int result = next(fd);
  CountSync();
  return result;
}

extern "C" int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  const int result = next(fd);
  CountSync();
  return result;
}
