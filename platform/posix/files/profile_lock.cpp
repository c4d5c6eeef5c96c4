// Implements profile_lock.h with flock(), which locks the open inode: every
// name, bind mount and descriptor of one folder or file meets the same lock.
#include "platform/posix/files/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/posix/files/system_calls.h"

namespace {

LockPatience patience;

}  // namespace

void SetLockPatience(LockPatience newPatience) { patience = newPatience; }
LockPatience CurrentLockPatience() { return patience; }

bool LockForWriting(int fd, const std::string& file) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  bool noticed = false;
  std::chrono::microseconds pause(250);
  for (;;) {
    if (sys::Flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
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
    // A rival's write takes a millisecond or so: look again soon, then less
    // often.
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, std::chrono::microseconds(20000));
  }
}

int OpenFileSystemRoot(int dirFd) {
  int current = sys::OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int depth = 0; current >= 0 && depth < 256; ++depth) {
    struct stat here, up;
    const int parent = sys::OpenAt(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Past the root, ".." is another file system, or the root itself.
    if (parent < 0 || sys::Fstat(current, &here) != 0 || sys::Fstat(parent, &up) != 0 ||
        up.st_dev != here.st_dev || up.st_ino == here.st_ino) {
      const bool found = parent >= 0;
      if (parent >= 0) close(parent);
      if (found) return current;
      close(current);
      return -1;
    }
    close(current);
    current = parent;
  }
  if (current >= 0) close(current);
  errno = ELOOP;
  return -1;
}
