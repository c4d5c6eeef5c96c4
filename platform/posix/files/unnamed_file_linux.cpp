// Implements unnamed_file.h with Linux's O_TMPFILE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/unnamed_file.h"

int OpenUnnamedFile(int dirFd, mode_t mode) {
  const int fd = sys::OpenAt(dirFd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
  // File systems without O_TMPFILE answer EOPNOTSUPP, or EISDIR on kernels
  // that predate it; either way a named file is the answer.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    errno = ENOTSUP;
  }
  return fd;
}

bool NameUnnamedFile(int fd, int dirFd, const std::string& name) {
  // Linking by /proc needs no privilege; AT_EMPTY_PATH does, but works
  // without /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (sys::LinkAt(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != ENOENT) return false;
  return sys::LinkAt(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0;
}
