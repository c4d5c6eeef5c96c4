// The locks that serialise the writers of one profile file, in this process
// and in others, taken as profile_write.h says, in one order: where a file
// system gives each name of one file a lock of its own, the lock of that
// file system's root folder first; then the folder's; then the file's.
#pragma once

#include <chrono>
#include <string>
#include <system_error>

#include "platform/posix/files/file_io.h"

struct LockPatience {
  std::chrono::milliseconds notice{1000};  // then one line on stderr
  std::chrono::milliseconds giveUp{30000};
};

/// How long a writer waits for a rival's lock; tests shorten it.
void SetLockPatience(LockPatience patience);
LockPatience CurrentLockPatience();

/// Takes the exclusive lock on the open folder or file `fd`, waiting for a
/// rival writer that holds it. Once `notice` has passed, says on stderr
/// that it waits for `file`. Fails with WriteRefusal::kLockHeld once
/// `giveUp` has passed, or with the errno of the lock call. The lock lasts
/// as long as the descriptor stays open.
std::error_code LockForWriting(int fd, const std::string& file);

/// Opens, for locking, the root folder of the file system that holds the
/// folder `dirFd`, into `root`. Fails with the errno of a folder on the way
/// up that cannot be opened.
std::error_code OpenFileSystemRoot(int dirFd, FileDescriptor* root);
