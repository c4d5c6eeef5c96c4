// The locks that serialise the writers of one profile file, in this process
// and in others. A writer locks the file's folder, which covers creating the
// file, replacing it and the temporary beside it, and then the file itself,
// which covers writers that reach it through another folder (a hard link in
// a second Wine prefix). Where a file system gives each name of such a file
// a lock of its own, the root folder of that file system stands in as the
// lock they share.
#pragma once

#include <chrono>
#include <string>

struct LockPatience {
  std::chrono::milliseconds notice{1000};  // then one line on stderr
  std::chrono::milliseconds giveUp{30000};
};

/// How long a writer waits for a rival's lock; tests shorten it.
void SetLockPatience(LockPatience patience);
LockPatience CurrentLockPatience();

/// Takes the exclusive lock on the open folder or file `fd`, waiting for a
/// rival writer that holds it. Once `notice` has passed, says on stderr
/// that it waits for `file`. Returns false with errno EWOULDBLOCK when
/// `giveUp` has passed, or with the error of the lock call. The lock lasts
/// as long as the descriptor stays open.
bool LockForWriting(int fd, const std::string& file);

/// Opens, for locking, the root folder of the file system that holds the
/// folder `dirFd`. Returns -1 with errno set when a folder on the way up
/// cannot be opened.
int OpenFileSystemRoot(int dirFd);
