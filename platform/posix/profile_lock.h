// The lock that serialises writers of the profile files in one directory,
// in this process and in others.
#pragma once

#include <chrono>
#include <string>

struct LockPatience {
  std::chrono::milliseconds notice{1000};  // then one line on stderr
  std::chrono::milliseconds giveUp{30000};
};

/// How long a writer waits for a rival's lock; tests shorten it.
void SetLockPatience(LockPatience patience);

/// Takes the exclusive lock on the open directory `dirFd`, waiting for a
/// rival writer that holds it. Once `notice` has passed, says on stderr
/// that it waits for `file`. Returns false with errno EWOULDBLOCK when
/// `giveUp` has passed, or with the error of the lock call. The lock lasts
/// as long as the descriptor stays open.
bool LockDirectory(int dirFd, const std::string& file);
