// Implements write_error.h. The remedy looks at the file as it is when the
// error is described, which is just after the write failed.
#include "platform/posix/files/write_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/files/file_io.h"

namespace {

class RefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "profile write"; }
  std::string message(int refusal) const override {
    switch (static_cast<WriteRefusal>(refusal)) {
      case WriteRefusal::kNotRegularFile: return "not a regular file";
      case WriteRefusal::kReadOnly: return "the file is read-only";
      case WriteRefusal::kDosReadOnly: return "the file is marked read-only for Windows";
      case WriteRefusal::kLockHeld: return "another program holds its lock";
      case WriteRefusal::kNameChanged: return "another program keeps replacing it";
      case WriteRefusal::kLargerThanMemory: return "larger than the machine's memory";
      case WriteRefusal::kChangedMeanwhile: return "another program keeps changing it";
      case WriteRefusal::kOverwrittenMeanwhile:
        return "another program rewrote it during this write";
      case WriteRefusal::kCreatedMeanwhile: return "another program keeps creating it";
      case WriteRefusal::kLocksRetaken: return "its locks had to be taken again too often";
      case WriteRefusal::kLostToRival:
        return "another program wrote it while it was being replaced";
      case WriteRefusal::kUndoneMeanwhile:
        return "another program has changed a value of this run since it was written";
      case WriteRefusal::kJournalPlayedBack: return "its undo journals kept being played back";
      case WriteRefusal::kLinkNotFollowed:
        return "a link of another user in a world-writable folder is not followed";
      case WriteRefusal::kPendingNameTaken:
        return "the names its temporary file would take are in the way";
    }
    return "refused";
  }
};

/// What failed, for the file `path`: "cannot " and this.
std::string Doing(WriteStep step, const std::string& path) {
  switch (step) {
    case WriteStep::kOpenFolder: return "open the folder of " + path;
    case WriteStep::kLock: return "lock " + path;
    case WriteStep::kLookUp: return "look up " + path;
    case WriteStep::kRead: return "read " + path;
    case WriteStep::kCreate: return "create " + path;
    case WriteStep::kReserve: return "make room for the changes to " + path;
    case WriteStep::kOpen:
    case WriteStep::kWrite: return "write " + path;
    case WriteStep::kSync: return "sync " + path + " to disk";
    case WriteStep::kReplace: return "replace " + path;
    case WriteStep::kSyncFolder: return "sync the folder of " + path + " to disk";
    case WriteStep::kConfirm: return "confirm the settings written to " + path;
    case WriteStep::kRemove: return "remove " + path;
  }
  return "write " + path;
}

/// Who keeps this process out of `path`, the file or else its folder.
std::string OwnershipRemedy(const std::string& path) {
  struct stat info;
  const bool exists = lstat(path.c_str(), &info) == 0;
  const char* what = "the file";
  if (!exists) {
    if (stat(DirectoryOf(path).c_str(), &info) != 0) return {};
    what = "its folder";
  }
  if (info.st_uid == geteuid()) return {};
  return std::string(what) + " belongs to " + UserName(info.st_uid) +
         "; ask its owner, or run as that user";
}

/// What could not be confirmed of a write that landed, for the step that
/// failed after it.
std::string Unconfirmed(WriteStep step) {
  switch (step) {
    case WriteStep::kLookUp: return "where its name leads could not be checked";
    case WriteStep::kRead: return "it could not be read back";
    case WriteStep::kSync: return "the last sync failed, so it may not all be on disk";
    case WriteStep::kSyncFolder: return "its name may not be on disk yet";
    case WriteStep::kConfirm: return "it could not be read back";
    default: return "it could not be checked";
  }
}

std::string Remedy(const WriteError& error, const std::string& path) {
  if (error.reason.category() == WriteRefusalCategory()) {
    switch (static_cast<WriteRefusal>(error.reason.value())) {
      case WriteRefusal::kNotRegularFile:
        return "something other than a file stands in its place; move it away";
      case WriteRefusal::kReadOnly: return "make it writable with chmod u+w, then run again";
      case WriteRefusal::kDosReadOnly:
        return "clear the mark in the file's Properties in Windows, then run again";
      case WriteRefusal::kLockHeld: return "let that program finish, then run again";
      case WriteRefusal::kNameChanged: return "stop that program, then run again";
      case WriteRefusal::kLargerThanMemory: return {};
      case WriteRefusal::kChangedMeanwhile: return "stop that program, then run again";
      case WriteRefusal::kOverwrittenMeanwhile:
        return "part of what it wrote may be lost; stop it, then run again";
      case WriteRefusal::kCreatedMeanwhile: return "stop that program, then run again";
      case WriteRefusal::kLocksRetaken: return "run again";
      case WriteRefusal::kLostToRival:
        return "this run's value is written, what it wrote then is lost; stop it, then run "
               "again";
      case WriteRefusal::kUndoneMeanwhile: return "stop that program, then run again";
      case WriteRefusal::kJournalPlayedBack: return "run again";
      case WriteRefusal::kLinkNotFollowed:
        return "if it leads where it should, have it made by you or the folder's owner";
      case WriteRefusal::kPendingNameTaken: return "move them away, then run again";
    }
    return {};
  }
  switch (error.reason.value()) {
    case EACCES:
    case EPERM: return OwnershipRemedy(path);
    case EISDIR: return "a folder stands where the file belongs; move it away";
    case ENOSPC: return "free some space on that disk, then run again";
    case EDQUOT: return "your disk quota is used up; free some space, then run again";
    case EROFS: return "its file system is mounted read-only";
    case EIO: return "the disk may be failing; the file is as it was";
    default: return {};
  }
}

}  // namespace

const std::error_category& WriteRefusalCategory() {
  static const RefusalCategory category;
  return category;
}

std::error_code make_error_code(WriteRefusal refusal) {
  return {static_cast<int>(refusal), WriteRefusalCategory()};
}

bool RefusedHere(std::error_code error) {
  if (error.category() != std::generic_category()) return false;
  switch (error.value()) {
    case EACCES: case EPERM: case EEXIST: case EBUSY: case EXDEV: case EMLINK:
    case ENOSPC: case EDQUOT: case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      return true;
    default:
      return false;
  }
}

bool CallsForAnotherAttempt(const WriteError& error) {
  return error.reason == WriteRefusal::kNameChanged ||
         error.reason == WriteRefusal::kChangedMeanwhile ||
         error.reason == WriteRefusal::kCreatedMeanwhile ||
         error.reason == WriteRefusal::kLocksRetaken ||
         error.reason == WriteRefusal::kJournalPlayedBack;
}

std::string DescribeWriteError(const WriteError& error, const std::string& profilePath) {
  const std::string& path = error.file.empty() ? profilePath : error.file;
  // Paths quoted as every other line of the tool quotes them.
  std::string line = "cannot " + Doing(error.step, "'" + path + "'") +
                     (error.landed ? " after writing it" : "") +
                     ": " + (error.note.empty() ? error.reason.message() : error.note);
  std::string remedy;
  if (error.damaged) {
    remedy = "the disk may be failing; the file may be damaged";
  } else if (error.landed) {
    remedy = "the write landed, but " + Unconfirmed(error.step);
    if (error.reason == std::errc::io_error) remedy += "; the disk may be failing";
    if (error.reason.category() == WriteRefusalCategory()) {
      const std::string then = Remedy(error, path);
      if (!then.empty()) remedy += "; " + then;
    }
  } else {
    remedy = Remedy(error, path);
  }
  if (error.damaged && !error.kept.empty()) {
    remedy += "; its old bytes are kept in '" + error.kept + "', and the next run puts them back";
  }
  if (!remedy.empty()) line += " (" + remedy + ")";
  return line;
}
