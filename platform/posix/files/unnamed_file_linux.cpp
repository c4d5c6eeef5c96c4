// Implements unnamed_file.h with Linux's O_TMPFILE.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/posix/files/file_io.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/unnamed_file.h"

int OpenUnnamedFile(int dirFd, mode_t mode) {
  // This process owns what it creates: it may leave its access time alone.
  const int fd = sys::OpenAt(dirFd, ".", O_RDWR | O_TMPFILE | kNoAccessTime | O_CLOEXEC, mode);
  // File systems without O_TMPFILE answer EOPNOTSUPP, or EISDIR on kernels
  // that predate it; either way a named file is the answer.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    errno = ENOTSUP;
  }
  return fd;
}

bool NameUnnamedFile(int fd, int dirFd, const std::string& name) {
  // Linking the descriptor itself (AT_EMPTY_PATH) needs no /proc and no
  // walk through it, but before Linux 6.10 only a process that may search
  // every folder (root) may; the kernel refuses others with ENOENT, which
  // holds for the whole run, so that they go by /proc from then on.
  static std::atomic<bool> emptyPathRefused{false};
  if (!emptyPathRefused.load(std::memory_order_relaxed)) {
    if (sys::LinkAt(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
    emptyPathRefused.store(true, std::memory_order_relaxed);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return sys::LinkAt(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
