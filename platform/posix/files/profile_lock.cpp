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
#include "platform/posix/files/write_error.h"

namespace {

LockPatience patience;  // NOLINT(cert-err58-cpp): durations are built without throwing

}  // namespace

void SetLockPatience(LockPatience newPatience) { patience = newPatience; }
LockPatience CurrentLockPatience() { return patience; }

std::error_code LockForWriting(int fd, const std::string& file) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  bool noticed = false;
  std::chrono::microseconds pause(250);
  for (;;) {
    if (sys::Flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK) return ErrnoCode(errno);
    const Clock::duration waited = Clock::now() - start;
    if (waited >= patience.giveUp) return WriteRefusal::kLockHeld;
    if (!noticed && waited >= patience.notice) {
      // Once a run: each of its writes may wait again for the same program.
      if (FirstNoticeOf("waiting for " + file)) {
        std::fprintf(stderr,
                     "plotter-setup: waiting for another program to finish writing '%s'...\n",
                     file.c_str());
      }
      noticed = true;
    }
    // A rival's write takes a millisecond or so: look again soon, then less
    // often.
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, std::chrono::microseconds(20000));
  }
}

std::error_code OpenFileSystemRoot(int dirFd, FileDescriptor* root) {
  FileDescriptor current(sys::OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (int depth = 0; current.valid() && depth < 256; ++depth) {
    FileDescriptor parent(sys::OpenAt(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return ErrnoCode(errno);
    struct stat here, up;
    if (sys::Fstat(current.get(), &here) != 0 || sys::Fstat(parent.get(), &up) != 0) {
      return ErrnoCode(errno);
    }
    // Past the root, ".." is another file system, or the root itself.
    if (up.st_dev != here.st_dev || up.st_ino == here.st_ino) {
      *root = std::move(current);
      return {};
    }
    current = std::move(parent);
  }
  return ErrnoCode(current.valid() ? ELOOP : errno);
}
