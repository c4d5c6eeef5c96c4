#include "tests/posix/failing_sync.h"

#include <dlfcn.h>

#include <cerrno>

namespace {

#ifdef FAIL_EVERY_SYNC
bool failing = true;
#else
bool failing = false;
#endif

template <typename Sync>
int SyncOrFail(const char* name, int fd) {
  if (failing) {
    errno = EIO;
    return -1;
  }
  static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, name));
  return real(fd);
}

}  // namespace

void FailSyncs(bool fail) { failing = fail; }

extern "C" int fsync(int fd) { return SyncOrFail<int (*)(int)>("fsync", fd); }

extern "C" int fdatasync(int fd) { return SyncOrFail<int (*)(int)>("fdatasync", fd); }
