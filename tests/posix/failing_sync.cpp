// A disk whose syncs fail with EIO, as a dying disk's do: preloaded into the
// tool (end_to_end_posix.sh), every fsync and fdatasync fails.
#include <cerrno>

extern "C" int fsync(int) {
  errno = EIO;
  return -1;
}

extern "C" int fdatasync(int) {
  errno = EIO;
  return -1;
}
