// Implements file_system_features.h with POSIX calls only, where the system
// offers no inode flags, no DOS attributes, no mount-root test and no
// reservation that keeps a file's size.
#include "platform/posix/files/file_system_features.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix/files/file_io.h"

int OpenFolderToSearch(const std::string& path) {
#ifdef O_SEARCH
  return open(path.c_str(), O_SEARCH | O_DIRECTORY | O_CLOEXEC);
#else
  (void)path;
  errno = EACCES;
  return -1;
#endif
}

bool IsMountRoot(int, const std::string&) { return false; }

bool NamesShareOneLock(int) { return true; }

bool FolderForbidsRenaming(int) { return false; }

bool CopyInodeFlags(int, int) { return true; }

std::optional<std::uint32_t> DosAttributes(int, bool* never) {
  if (never) *never = true;
  return 0;
}

int ReserveKeepingSize(int fd, off_t, off_t length) {
  return HasRoomFor(fd, length) ? 0 : ENOSPC;
}
