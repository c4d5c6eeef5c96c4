// Implements file_system_features.h with Linux's O_PATH, statx(),
// fstatfs(), FS_IOC_GETFLAGS/SETFLAGS, fgetxattr() and fallocate().
#include "platform/posix/files/file_system_features.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/files/file_io.h"
#include "platform/posix/files/system_calls.h"

namespace {

/// The flags a file's owner may set with chattr that describe the file
/// rather than its place on disk; append-only and immutable files are
/// never written, and the rest (extents, inline data, encryption, casefold,
/// verity) belong to the file system.
constexpr long kOwnerFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                             FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL |
                             FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL |
                             FS_DAX_FL;

/// The inode flags of `fd`; 0 where the file system keeps none.
bool InodeFlags(int fd, long* flags) {
  *flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, flags) == 0) return true;
  return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
}

}  // namespace

int OpenFolderToSearch(const std::string& path) {
  return sys::Open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool IsMountRoot(int dirFd, const std::string& name) {
  struct statx entry;
  if (statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &entry) == 0 &&
      (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  return false;  // a kernel before 5.8: only the device numbers tell
}

bool NamesShareOneLock(int fd) {
  struct statfs fileSystem;
  return fstatfs(fd, &fileSystem) != 0 || fileSystem.f_type != FUSE_SUPER_MAGIC;
}

bool FolderForbidsRenaming(int dirFd) {
  long flags = 0;
  return InodeFlags(dirFd, &flags) && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool CopyInodeFlags(int from, int to) {
  long wanted = 0;
  if (!InodeFlags(from, &wanted)) return false;
  wanted &= kOwnerFlags;
  long have = 0;
  if (!InodeFlags(to, &have)) return false;
  // The copy may have inherited flags of the folder the old file lacks.
  if ((have & kOwnerFlags) == wanted) return true;
  long set = (have & ~kOwnerFlags) | wanted;
  if (ioctl(to, FS_IOC_SETFLAGS, &set) != 0) return false;
  return InodeFlags(to, &have) && (have & kOwnerFlags) == wanted;
}

std::optional<std::uint32_t> DosAttributes(int fd, bool* never) {
  // ntfs-3g and ntfs3 both offer the attributes in the CPU's byte order
  // under this name (ntfs3 offers the big-endian one only since Linux 6.2).
  // Other file systems answer ENOTSUP, the kernel having no handler for the
  // name, or ENODATA (a FUSE file system that passes every name on).
  unsigned char value[sizeof(std::uint32_t)];
  const ssize_t size = sys::Fgetxattr(fd, "system.ntfs_attrib", value, sizeof value);
  if (never) *never = size < 0 && errno == ENOTSUP;
  if (size < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return 0;
    return std::nullopt;
  }
  if (size != sizeof value) return std::nullopt;
  std::uint32_t attributes;
  std::memcpy(&attributes, value, sizeof attributes);
  return attributes;
}

int ReserveKeepingSize(int fd, off_t offset, off_t length) {
  const int reserved = sys::Fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length) == 0 ? 0 : errno;
  if (reserved == EOPNOTSUPP || reserved == ENOSYS) {
    return HasRoomFor(fd, length) ? 0 : ENOSPC;
  }
  return reserved;
}
