// A profile file of the Wine prefix read whole, by a program that only looks:
// nothing is created, locked or changed.
#pragma once

#include <string>

struct ProfileFileRead {
  enum class Result { kRead, kMissing, kFailed };
  Result result;
  std::string unixPath;  // where the Windows path leads in the prefix
  std::string bytes;     // the file, for kRead
  std::string reason;    // why it cannot be read, for kFailed
};

/// Reads the file that WritePrivateProfileStringA would write for the
/// Windows path `path`, following symbolic links as it does. A file that
/// does not exist is kMissing; anything but a regular file, a file larger
/// than the machine's memory, one that cannot be opened or read, or links
/// that it would not follow (FollowLinks of file_io.h) are kFailed; so is a
/// file that an undo journal shows to hold an edit in place cut short
/// (undo_journal.h), which only the next write puts right.
ProfileFileRead ReadProfileFile(const std::string& path);
