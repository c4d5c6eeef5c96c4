// Implements profile_lock.h with flock() on the directory. The lock is on the
// directory, not the file, because a write may replace the file by another.
#include "platform/posix/profile_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace {

LockPatience patience;

}  // namespace

void SetLockPatience(LockPatience newPatience) { patience = newPatience; }

bool LockDirectory(int dirFd, const std::string& file) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  bool noticed = false;
  for (;;) {
    if (flock(dirFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const Clock::duration waited = Clock::now() - start;
    if (waited >= patience.giveUp) {
      errno = EWOULDBLOCK;
      return false;
    }
    if (!noticed && waited >= patience.notice) {
      std::fprintf(stderr, "Waiting for another program to finish writing %s...\n",
                   file.c_str());
      noticed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
