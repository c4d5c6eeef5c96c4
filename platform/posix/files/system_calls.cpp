// Implements system_calls.h. Without a hook a call costs one test of a flag
// beyond the system call itself.
#include "platform/posix/files/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

#if defined(__linux__)
// Routes the system calls of the profile code through a replaceable table and an optional hook.
// Each wrapper in `sys` hands `Make` its kind and a lambda over the current `table` entry; `Make`
// asks the hook, if one is set, and then either fails with the hook's errno or runs the lambda,
// starting over on EINTR. The table, the hook and its counts are plain globals without a lock, so
// they are to be changed only while no other thread makes a call.
int Fallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}
ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
#else
// Fails as Linux does on a file system without the operation, so callers need no platform check of
// their own.
int Fallocate(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}
ssize_t Fgetxattr(int, const char*, void*, std::size_t) {
  errno = ENOTSUP;
  return -1;
}
#endif

// Filled by position, so the order must be that of SystemCallTable's members: `fsync` and
// `fdatasync` have one signature, and swapping them would still compile. `open` and `openat` are
// variadic and match no three- or four-argument pointer, hence the lambdas.
constexpr SystemCallTable kSystem = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int dirFd, const char* path, int flags, mode_t mode) {
      return ::openat(dirFd, path, flags, mode);
    },
    ::fstat,
    ::fstatat,
    ::pread,
    ::pwrite,
    ::fsync,
    ::fdatasync,
    ::ftruncate,
    Fallocate,
    ::renameat,
    ::linkat,
    ::unlinkat,
    ::flock,
    ::fchown,
    ::fchmod,
    Fgetxattr,
    ::pwritev,
    ::lseek,
    ::mkdirat,
};

SystemCallTable table = kSystem;

// Counts from the last enumerator: kMkdirAt is 19, so there are 20 slots. A kind added after it
// must take its place here, or its count would be written past the array.
constexpr std::size_t kKinds = static_cast<std::size_t>(SystemCall::kMkdirAt) + 1;
SystemCallHook hook;
bool hooked = false;
std::array<int, kKinds> occurrences{};

/// Makes `call` of kind `kind`, asking the hook first, and again while it is
/// interrupted: each attempt is an occurrence.
template <typename Call>
auto Make(SystemCall kind, Call call) -> decltype(call()) {
  for (;;) {
    decltype(call()) result;
    int error = 0;
    // Incremented before the hook sees it, so the first call is 1; without a hook nothing is
    // counted.
    if (hooked) error = hook(kind, ++occurrences[static_cast<std::size_t>(kind)]);
    if (error != 0) {
      errno = error;
      result = -1;
    } else {
      result = call();
    }
    // errno means something only after -1, so the result is tested first. A hook that answers
    // EINTR at occurrence 1 and 0 at occurrence 2 leads to one real call, and the caller sees only
    // that call's result.
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace

SystemCallTable& SystemCalls() { return table; }
const SystemCallTable& SystemCallsOfTheSystem() { return kSystem; }

void SetSystemCallHook(SystemCallHook newHook) {
  hook = std::move(newHook);
  // Read from `hook`, since `newHook` has been moved from; an empty function switches the hook
  // off.
  hooked = static_cast<bool>(hook);
  occurrences.fill(0);
}

namespace sys {

int Open(const char* path, int flags, mode_t mode) {
  return Make(SystemCall::kOpen, [&] { return table.open(path, flags, mode); });
}
int OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
  return Make(SystemCall::kOpenAt, [&] { return table.openat(dirFd, path, flags, mode); });
}
int Fstat(int fd, struct stat* info) {
  return Make(SystemCall::kFstat, [&] { return table.fstat(fd, info); });
}
int FstatAt(int dirFd, const char* path, struct stat* info, int flags) {
  return Make(SystemCall::kFstatAt, [&] { return table.fstatat(dirFd, path, info, flags); });
}
// A short count is not -1 and is returned as it is; reading on is the caller's part, as
// ReadJournal's loop does.
ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return Make(SystemCall::kPread, [&] { return table.pread(fd, buffer, size, offset); });
}
ssize_t Pwrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  return Make(SystemCall::kPwrite, [&] { return table.pwrite(fd, buffer, size, offset); });
}
int Fsync(int fd) {
  return Make(SystemCall::kFsync, [&] { return table.fsync(fd); });
}
int Fdatasync(int fd) {
  return Make(SystemCall::kFdatasync, [&] { return table.fdatasync(fd); });
}
int Ftruncate(int fd, off_t size) {
  return Make(SystemCall::kFtruncate, [&] { return table.ftruncate(fd, size); });
}
int Fallocate(int fd, int mode, off_t offset, off_t length) {
  return Make(SystemCall::kFallocate, [&] { return table.fallocate(fd, mode, offset, length); });
}
int RenameAt(int fromDir, const char* from, int toDir, const char* to) {
  return Make(SystemCall::kRenameAt, [&] { return table.renameat(fromDir, from, toDir, to); });
}
int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return Make(SystemCall::kLinkAt,
              [&] { return table.linkat(fromDir, from, toDir, to, flags); });
}
int UnlinkAt(int dirFd, const char* path, int flags) {
  return Make(SystemCall::kUnlinkAt, [&] { return table.unlinkat(dirFd, path, flags); });
}
// A wait without LOCK_NB starts again after a handled signal, so a signal cannot bound it.
int Flock(int fd, int operation) {
  return Make(SystemCall::kFlock, [&] { return table.flock(fd, operation); });
}
int Fchown(int fd, uid_t uid, gid_t gid) {
  return Make(SystemCall::kFchown, [&] { return table.fchown(fd, uid, gid); });
}
int Fchmod(int fd, mode_t mode) {
  return Make(SystemCall::kFchmod, [&] { return table.fchmod(fd, mode); });
}
ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return Make(SystemCall::kFgetxattr, [&] { return table.fgetxattr(fd, name, value, size); });
}
ssize_t Pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
  return Make(SystemCall::kPwritev, [&] { return table.pwritev(fd, parts, count, offset); });
}
off_t Lseek(int fd, off_t offset, int whence) {
  return Make(SystemCall::kLseek, [&] { return table.lseek(fd, offset, whence); });
}

int MkdirAt(int dirFd, const char* path, mode_t mode) {
  return Make(SystemCall::kMkdirAt, [&] { return table.mkdirat(dirFd, path, mode); });
}

}  // namespace sys
