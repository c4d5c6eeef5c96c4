// Implements profile_reading.h. Opens for reading only, and without
// blocking, so that a FIFO in the file's place cannot hold the reader.
#include "platform/posix/files/profile_reading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/posix/wine/dos_path.h"
#include "platform/posix/files/file_io.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/undo_journal.h"

namespace {

/// The undo journal, in any of the folders a writer keeps it in, by which
/// the file `file` (links followed) with status `info` and bytes `bytes`
/// holds a torn edit, or one that cannot be read.
JournalLook TearingJournal(const std::string& file, int fd, const struct stat& info,
                           std::string_view bytes) {
  WriteError unopened;
  const std::vector<JournalFolder> folders = OpenJournalFolders(file, false, &unopened);
  if (unopened) return {unopened.file, unopened.reason.message()};
  return LookForTear(folders, BaseNameOf(file), IdentityOf(fd, info), bytes);
}

/// ReadOneVersion() of file_io.h into `read->bytes`; false with
/// `read->reason` set when it cannot.
bool ReadStable(int fd, struct stat* info, ProfileFileRead* read) {
  FileBytes bytes;
  const std::error_code error = ReadOneVersion(fd, info, &bytes);
  if (error == WriteRefusal::kChangedMeanwhile) {
    read->reason = "another program kept changing it while it was read";
  } else if (error) {
    read->reason = error.message();
  } else {
    read->bytes = bytes.view();
  }
  return !error;
}

}  // namespace

ProfileFileRead ReadProfileFile(const std::string& path) {
  using Result = ProfileFileRead::Result;
  ProfileFileRead read{Result::kFailed, ToUnixPath(ProfileFilePath(path)), {}, {}};
  const FollowedLinks file = FollowLinks(read.unixPath);
  if (file.error) {
    read.reason = file.why.empty() ? file.error.message() : file.why;
    return read;
  }
  // O_NOFOLLOW: a link put in the name's place since is not followed either.
  FileDescriptor fd(sys::Open(file.path.c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  struct stat info;
  if (!fd.valid() || sys::Fstat(fd.get(), &info) != 0) {
    if (errno == ENOENT) {
      read.result = Result::kMissing;
    } else {
      read.reason = std::strerror(errno);
    }
    return read;
  }
  if (!S_ISREG(info.st_mode)) {
    read.reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    return read;
  }
  if (LargerThanMemory(info.st_size)) {
    read.reason = "larger than the machine's memory";
    return read;
  }
  try {
    if (!ReadStable(fd.get(), &info, &read)) return read;
  } catch (const std::bad_alloc&) {
    read.reason = "larger than the memory left";
    return read;
  }
  // A journal that cannot be read may be the one that undoes a tear: the
  // file cannot be told good.
  if (const JournalLook journal = TearingJournal(file.path, fd.get(), info, read.bytes);
      !journal.journal.empty()) {
    read.bytes.clear();
    read.reason =
        journal.problem.empty()
            ? "an edit of it was cut short, and the next write puts back its old bytes from " +
                  journal.journal
            : "cannot read its undo journal " + journal.journal + ": " + journal.problem;
    return read;
  }
  read.result = Result::kRead;
  return read;
}
