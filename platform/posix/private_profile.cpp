// Implements WritePrivateProfileStringA of platform/win32_api.h over
// files/profile_write.h, which holds the protocol of a write:
//   - the text is edited as Windows edits it (ini_text.h), keeping every byte
//     it does not have to change;
//   - the write lands as file_landing.h says: replaced atomically when the
//     copy can be the old file in every respect, otherwise edited in place;
//     either way synced before the call returns TRUE;
//   - a symbolic link is followed to its target and stays a link, but not
//     another user's link in a world-writable folder, nor more than 40;
//   - only regular files are written: a device, FIFO, socket or directory is
//     refused without being opened, so nothing blocks and nothing is read;
//   - a file without write permission bits is refused even to root, as
//     Windows refuses its read-only attribute to administrators, and so is
//     a file whose file system keeps that attribute and has it set (NTFS,
//     which shows such a file writable);
//   - the writes between two commits keep the file's folder and the file
//     open and locked (a WriteSession of profile_write.h), as Windows keeps
//     a profile file between calls until it is flushed; a write to another
//     file, a failed write and the commit let them go;
//   - the commit (all three texts null) confirms that the file still gives
//     every value written to it since the last commit, which a program that
//     takes no lock may have undone from an older copy;
//   - nothing is thrown out of the call: running out of memory is
//     ERROR_NOT_ENOUGH_MEMORY.
// A refused write becomes the Win32 last error here, and leaves its cause,
// one line in words, for the caller (platform/failure_cause.h). Deleting
// keys or sections (a null key or value) is not offered.
#include <cerrno>
#include <map>
#include <string>
#include <vector>
#include <utility>

#include "platform/posix/files/file_io.h"
#include "platform/posix/files/profile_write.h"
#include "platform/posix/last_error.h"
#include "platform/posix/wine/dos_path.h"
#include "platform/posix/wine/wine_prefix.h"
#include "platform/win32_api.h"

namespace {

DWORD Win32ErrorOf(const WriteError& error) {
  if (error.reason.category() == WriteRefusalCategory()) {
    switch (static_cast<WriteRefusal>(error.reason.value())) {
      case WriteRefusal::kNotRegularFile:
      case WriteRefusal::kReadOnly:
      case WriteRefusal::kDosReadOnly:
      case WriteRefusal::kLinkNotFollowed:
      case WriteRefusal::kPendingNameTaken: return ERROR_ACCESS_DENIED;
      case WriteRefusal::kLockHeld:
      case WriteRefusal::kNameChanged:
      case WriteRefusal::kChangedMeanwhile:
      case WriteRefusal::kOverwrittenMeanwhile:
      case WriteRefusal::kCreatedMeanwhile:
      case WriteRefusal::kLocksRetaken:
      case WriteRefusal::kLostToRival:
      case WriteRefusal::kUndoneMeanwhile:
      case WriteRefusal::kJournalPlayedBack: return ERROR_SHARING_VIOLATION;
      case WriteRefusal::kLargerThanMemory: return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_GEN_FAILURE;
  }
  if (error.step == WriteStep::kOpenFolder &&
      error.reason == std::errc::no_such_file_or_directory) {
    return ERROR_PATH_NOT_FOUND;
  }
  return Win32ErrorFromErrno(error.reason.value());
}

/// Why the links of `followed` lead nowhere a write may go, if they do not.
WriteError NotFollowed(const FollowedLinks& followed) {
  WriteError error = Failed(WriteStep::kLookUp, followed.error);
  error.note = followed.why;
  return error;
}

/// The values each file was given since its last commit, by its Unix path:
/// the commit confirms them, as a whole run's writes.
thread_local std::map<std::string, std::vector<WrittenValue>> uncommitted;

/// The locks and files the writes since the last commit keep.
thread_local WriteSession session;

void Remember(const std::string& file, const char* section, const char* key, const char* value) {
  std::vector<WrittenValue>& values = uncommitted[file];
  for (WrittenValue& written : values) {
    if (written.section == section && written.key == key) {
      written.value = value;
      return;
    }
  }
  values.push_back({section, key, value});
}

/// TRUE, or FALSE with the Win32 last error of `error` and its cause left
/// for the caller.
BOOL Reported(const WriteError& error, const std::string& file) {
  if (!error) return TRUE;
  LeaveFailureCause(
      {FailureCause::Kind::kWriteRefused, DescribeWriteError(error, PlainUnixPath(file))});
  SetLastError(Win32ErrorOf(error));
  return FALSE;
}

}  // namespace

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key,
                                       LPCSTR value, LPCSTR path) {
  return WithoutExceptions(FALSE, [&] {
    if (!path) return FailWithErrno(EINVAL);
    bool mayBeLink = true;
    std::string file = ToUnixPath(ProfileFilePath(path), &mayBeLink);
    if (mayBeLink) {
      FollowedLinks followed = FollowLinks(file);
      if (followed.error) return Reported(NotFollowed(followed), file);
      file = std::move(followed.path);
    }
    if (!section && !key && !value) {
      const std::vector<WrittenValue> written = std::move(uncommitted[file]);
      uncommitted.erase(file);
      return Reported(FlushProfile(file, written, &session), file);
    }
    if (!section) {
      SetLastError(ERROR_FILE_NOT_FOUND);  // as Windows reports it
      return FALSE;
    }
    if (!key || !value) return FailWithErrno(EINVAL);
    bool created = false;
    if (!Reported(WriteProfileValue(file, section, key, value, &created, &session), file)) {
      return FALSE;
    }
    Remember(file, section, key, value);
    // Windows leaves the error of its failed first open after creating a file.
    if (created) SetLastError(ERROR_FILE_NOT_FOUND);
    return TRUE;
  });
}
