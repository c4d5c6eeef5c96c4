// Implements file_landing.h over POSIX calls, with unnamed_file.h and
// attribute_copy.h for what only some systems and builds offer.
#include "platform/posix/file_landing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/attribute_copy.h"
#include "platform/posix/file_io.h"
#include "platform/posix/unnamed_file.h"

namespace {

/// A replacement cannot carry the old file's identity: edit in place.
constexpr int kCannotCarry = -1;

/// A temporary file beside the target: unnamed where the system offers
/// that, else named and removed again unless it has become the target.
class Temporary {
 public:
  /// Creates it in `dirFd`, named after `target` if it needs a name.
  Temporary(int dirFd, const std::string& target, mode_t mode) : dirFd_(dirFd) {
    fd_.Reset(OpenUnnamedFile(dirFd, mode));
    if (!fd_.valid() && errno == ENOTSUP) {
      fd_.Reset(CreateUniqueFile(dirFd, target, mode, &name_));
    }
  }
  ~Temporary() {
    if (!name_.empty()) unlinkat(dirFd_, name_.c_str(), 0);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int fd() const { return fd_.get(); }
  bool valid() const { return fd_.valid(); }

  /// Puts the file in place of `target` (replacing it when `replace`).
  /// Returns 0 or an errno value.
  int PutInPlace(const std::string& target, bool replace) {
    if (name_.empty()) {
      // An unnamed file can only be linked to a free name.
      if (!replace) return NameUnnamedFile(fd(), dirFd_, target) ? 0 : errno;
      for (int attempt = 0; name_.empty(); ++attempt) {
        const std::string candidate = RandomSiblingName(target);
        if (NameUnnamedFile(fd(), dirFd_, candidate)) {
          name_ = candidate;
        } else if (errno != EEXIST || attempt == 100) {
          return errno;
        }
      }
    }
    if (renameat(dirFd_, name_.c_str(), dirFd_, target.c_str()) != 0) return errno;
    name_.clear();
    return 0;
  }

 private:
  int dirFd_;
  FileDescriptor fd_;
  std::string name_;  // empty while unnamed, and once in place
};

std::string_view Suffix(std::string_view old, const ProfileEdit& edit) {
  return old.substr(edit.at + edit.removed);
}

/// Writes `old` with `edit` applied to the empty file `fd`.
bool WriteEdited(int fd, std::string_view old, const ProfileEdit& edit) {
  const off_t at = static_cast<off_t>(edit.at);
  return WriteAllAt(fd, old.substr(0, edit.at), 0) &&
         WriteAllAt(fd, edit.inserted, at) &&
         WriteAllAt(fd, Suffix(old, edit), at + static_cast<off_t>(edit.inserted.size()));
}

/// Gives `copy` the owner, group, mode, ACL and extended attributes of the
/// file `original` with status `info`, or returns false.
bool GiveIdentity(int copy, int original, const struct stat& info) {
  // Only root may give a file away; anyone may pass it to a group they are
  // in. The owner comes first, as changing it clears the set-id bits.
  if (geteuid() == 0) {
    if (fchown(copy, info.st_uid, info.st_gid) != 0) return false;
  } else {
    struct stat own;
    if (info.st_uid != geteuid() || fstat(copy, &own) != 0) return false;
    if (own.st_gid != info.st_gid && fchown(copy, static_cast<uid_t>(-1), info.st_gid) != 0) {
      return false;
    }
  }
  return fchmod(copy, info.st_mode & 07777) == 0 && CopyFileAttributes(original, copy);
}

int Replace(int dirFd, const std::string& name, int fd, const struct stat& info,
            std::string_view old, const ProfileEdit& edit) {
  if (info.st_nlink != 1) return kCannotCarry;
  Temporary copy(dirFd, name, 0600);
  if (!copy.valid()) {
    // A directory the user may not write still lets them edit the file.
    return errno == EACCES || errno == EPERM ? kCannotCarry : errno;
  }
  if (!GiveIdentity(copy.fd(), fd, info)) return kCannotCarry;
  if (!WriteEdited(copy.fd(), old, edit) || fdatasync(copy.fd()) != 0) return errno;
  return copy.PutInPlace(name, true);
}

/// Whether the file-size limit lets the file grow to `size`.
bool WithinSizeLimit(std::size_t size) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         size <= limit.rlim_cur;
}

/// Puts the bytes of `old` from `at` back and cuts the file to its old size,
/// as far as the disk still lets it.
bool RestoreOldBytes(int fd, std::string_view old, std::size_t at) {
  return WriteAllAt(fd, old.substr(at), static_cast<off_t>(at)) &&
         ftruncate(fd, static_cast<off_t>(old.size())) == 0;
}

int EditInPlace(int fd, std::string_view old, const ProfileEdit& edit) {
  const std::size_t newSize = old.size() - edit.removed + edit.inserted.size();
  const off_t oldEnd = static_cast<off_t>(old.size());
  if (newSize > old.size()) {
    if (!WithinSizeLimit(newSize)) return EFBIG;
    const int reserved = posix_fallocate(fd, oldEnd, static_cast<off_t>(newSize) - oldEnd);
    // Where the file system cannot reserve, the write goes on unreserved.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
      RestoreOldBytes(fd, old, old.size());
      return reserved;
    }
  }
  const off_t at = static_cast<off_t>(edit.at);
  if (!WriteAllAt(fd, edit.inserted, at) ||
      !WriteAllAt(fd, Suffix(old, edit), at + static_cast<off_t>(edit.inserted.size())) ||
      (newSize < old.size() && ftruncate(fd, static_cast<off_t>(newSize)) != 0)) {
    const int error = errno;
    RestoreOldBytes(fd, old, edit.at);
    return error;
  }
  return fdatasync(fd) == 0 ? 0 : errno;
}

}  // namespace

int LandNewFile(int dirFd, const std::string& name, std::string_view bytes) {
  Temporary file(dirFd, name, 0666);
  if (!file.valid()) return errno;
  // A umask such as 0277 would leave a file its owner may not write again.
  struct stat info;
  if (fstat(file.fd(), &info) != 0) return errno;
  if ((info.st_mode & 0600) != 0600 && fchmod(file.fd(), (info.st_mode & 07777) | 0600) != 0) {
    return errno;
  }
  if (!WriteAllAt(file.fd(), bytes, 0) || fdatasync(file.fd()) != 0) return errno;
  return file.PutInPlace(name, false);
}

int LandEdit(int dirFd, const std::string& name, int fd, const struct stat& info,
             std::string_view old, const ProfileEdit& edit) {
  const int replaced = Replace(dirFd, name, fd, info, old, edit);
  return replaced == kCannotCarry ? EditInPlace(fd, old, edit) : replaced;
}
