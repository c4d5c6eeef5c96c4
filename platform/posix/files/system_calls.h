// The system calls of reading and writing a profile file, made through one
// table (as SQLite's os_unix.c makes them through aSyscall), so that a test
// can fail any one of them at any occurrence, or run code at that instant,
// in process and without privilege. EINTR is retried here and nowhere else.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <functional>

enum class SystemCall {
  kOpen, kOpenAt, kFstat, kFstatAt, kPread, kPwrite, kFsync, kFdatasync, kFtruncate,
  kFallocate, kRenameAt, kLinkAt, kUnlinkAt, kFlock, kFchown, kFchmod, kFgetxattr,
  kPwritev, kLseek, kMkdirAt,
};

/// The functions the calls reach: the system's own unless a test replaces
/// one (to answer a query the file system here cannot, say). They return
/// as the system calls do: -1 with errno set on failure.
struct SystemCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dirFd, const char* path, int flags, mode_t mode);
  int (*fstat)(int fd, struct stat* info);
  int (*fstatat)(int dirFd, const char* path, struct stat* info, int flags);
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t size, off_t offset);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*ftruncate)(int fd, off_t size);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*unlinkat)(int dirFd, const char* path, int flags);
  int (*flock)(int fd, int operation);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*fchmod)(int fd, mode_t mode);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
  ssize_t (*pwritev)(int fd, const struct iovec* parts, int count, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*mkdirat)(int dirFd, const char* path, mode_t mode);
};

/// The table in use, for a test to change; SystemCallsOfTheSystem() restores.
SystemCallTable& SystemCalls();
const SystemCallTable& SystemCallsOfTheSystem();

/// Asked before each call while set: `occurrence` counts the calls of that
/// kind since the hook was set, from 1. A nonzero answer fails the call with
/// that errno value instead of making it. Setting a hook, or none, restarts
/// the counts.
using SystemCallHook = std::function<int(SystemCall call, int occurrence)>;
void SetSystemCallHook(SystemCallHook hook);

/// The calls, each through the table and the hook, EINTR retried.
namespace sys {
int Open(const char* path, int flags, mode_t mode = 0);
int OpenAt(int dirFd, const char* path, int flags, mode_t mode = 0);
int Fstat(int fd, struct stat* info);
int FstatAt(int dirFd, const char* path, struct stat* info, int flags);
ssize_t Pread(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t Pwrite(int fd, const void* buffer, std::size_t size, off_t offset);
int Fsync(int fd);
int Fdatasync(int fd);
int Ftruncate(int fd, off_t size);
int Fallocate(int fd, int mode, off_t offset, off_t length);
int RenameAt(int fromDir, const char* from, int toDir, const char* to);
int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags);
int UnlinkAt(int dirFd, const char* path, int flags);
int Flock(int fd, int operation);
int Fchown(int fd, uid_t uid, gid_t gid);
int Fchmod(int fd, mode_t mode);
ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size);
ssize_t Pwritev(int fd, const struct iovec* parts, int count, off_t offset);
off_t Lseek(int fd, off_t offset, int whence);
int MkdirAt(int dirFd, const char* path, mode_t mode);
}  // namespace sys
