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
#include "platform/posix/wine/wine_prefix.h"

namespace {

/// The undo journal, where a writer keeps it (the Wine prefix's folder, else
/// the file's), by which the file `file` (links followed) with status `info`
/// and bytes `bytes` holds a torn edit; empty when there is none.
std::string TearingJournal(const std::string& file, const struct stat& info,
                           std::string_view bytes) {
  const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino)};
  for (const std::string& folder : {WinePrefix(), DirectoryOf(file)}) {
    FileDescriptor dir(sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid() && TornByJournal(dir.get(), BaseNameOf(file), identity, bytes)) {
      return folder + "/" + JournalName(BaseNameOf(file), identity);
    }
  }
  return {};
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
    FileBytes bytes;
    const std::error_code error = bytes.ReadAll(fd.get(), static_cast<std::size_t>(info.st_size));
    if (error) {
      read.reason = error.message();
      return read;
    }
    read.bytes = bytes.view();
  } catch (const std::bad_alloc&) {
    read.reason = "larger than the memory left";
    return read;
  }
  if (const std::string journal = TearingJournal(file.path, info, read.bytes);
      !journal.empty()) {
    read.bytes.clear();
    read.reason = "an edit of it was cut short, and the next write puts back its old bytes from " +
                  journal;
    return read;
  }
  read.result = Result::kRead;
  return read;
}
