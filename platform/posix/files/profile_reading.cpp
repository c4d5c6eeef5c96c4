// Implements profile_reading.h. Opens for reading only, and without
// blocking, so that a FIFO in the file's place cannot hold the reader.
#include "platform/posix/files/profile_reading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/posix/wine/dos_path.h"
#include "platform/posix/files/file_io.h"
#include "platform/posix/files/system_calls.h"

ProfileFileRead ReadProfileFile(const std::string& path) {
  using Result = ProfileFileRead::Result;
  ProfileFileRead read{Result::kFailed, ToUnixPath(ProfileFilePath(path)), {}, {}};
  FileDescriptor fd(sys::Open(read.unixPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
    if (!bytes.ReadAll(fd.get(), static_cast<std::size_t>(info.st_size))) {
      read.reason = std::strerror(errno);
      return read;
    }
    read.bytes = bytes.view();
  } catch (const std::bad_alloc&) {
    read.reason = "larger than the memory left";
    return read;
  }
  read.result = Result::kRead;
  return read;
}
