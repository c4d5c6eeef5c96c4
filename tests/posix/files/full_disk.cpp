// A disk with no room left, for the built tool: preloaded, every write and
// every reservation of space fails with ENOSPC.
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

extern "C" ssize_t pwrite(int, const void*, std::size_t, off_t) {
  errno = ENOSPC;
  return -1;
}

extern "C" ssize_t pwrite64(int, const void*, std::size_t, off_t) {
  errno = ENOSPC;
  return -1;
}

extern "C" int fallocate(int, int, off_t, off_t) {
  errno = ENOSPC;
  return -1;
}

extern "C" int fallocate64(int, int, off_t, off_t) {
  errno = ENOSPC;
  return -1;
}
