// Preloaded into the tool by end_to_end_posix.sh: a disk whose syncs fail
// with EIO, as a dying disk's do.
#include <cerrno>

extern "C" int fsync(int) {
  errno = EIO;
  return -1;
}

extern "C" int fdatasync(int) {
  errno = EIO;
  return -1;
}
