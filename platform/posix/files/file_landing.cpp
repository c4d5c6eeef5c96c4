// Implements file_landing.h over POSIX calls, with unnamed_file.h,
// attribute_copy.h and file_system_features.h for what only some systems
// and builds offer. The edit in place is edit_in_place.h's.
#include "platform/posix/files/file_landing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/files/attribute_copy.h"
#include "platform/posix/files/edit_in_place.h"
#include "platform/posix/files/file_io.h"
#include "platform/posix/files/file_system_features.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/unnamed_file.h"
#include "platform/win32_api.h"

namespace {

/// Whether `name` in `dirFd` leads to the file of status `file`, once the
/// write has landed: a bind mount over the name, or a file renamed over it,
/// may have taken its place while the write was under way. A name that
/// cannot be looked up (a file system shut down after a sync that still
/// answered 0) fails the write, which has landed all the same.
WriteError NameLeadsTo(int dirFd, const std::string& name, const struct stat& file,
                       LandedFile* landed = nullptr) {
  struct stat named;
  if (sys::FstatAt(dirFd, name.c_str(), &named, 0) != 0) {
    return AfterLanding(Failed(WriteStep::kLookUp, errno));
  }
  if (named.st_dev != file.st_dev || named.st_ino != file.st_ino) {
    return Failed(WriteStep::kLookUp, WriteRefusal::kNameChanged);
  }
  if (landed) {
    landed->known = true;
    landed->named = named;
  }
  return {};
}

/// NameLeadsTo() for the open file `fd`.
WriteError NameLeadsTo(int dirFd, const std::string& name, int fd,
                       LandedFile* landed = nullptr) {
  struct stat file;
  if (sys::Fstat(fd, &file) != 0) return AfterLanding(Failed(WriteStep::kLookUp, errno));
  return NameLeadsTo(dirFd, name, file, landed);
}

/// Whether the file `fd` of status `info` has the size and modification
/// time it had when it was read: a program that takes no lock writes it
/// without asking.
bool WrittenSince(int fd, const struct stat& info, WriteError* error) {
  struct stat now;
  if (sys::Fstat(fd, &now) != 0) {
    *error = Failed(WriteStep::kLookUp, errno);
    return true;
  }
  return now.st_size != info.st_size || !SameTime(now.st_mtim, info.st_mtim);
}

/// Whether `name` in `dirFd` still leads to the file `fd` of status `info`,
/// as it was read, for a copy about to be renamed over it: kChangedMeanwhile
/// otherwise, so that the writer reads it again and edits what is there now.
WriteError StillAsRead(int dirFd, const std::string& name, int fd, const struct stat& info) {
  WriteError error = Failed(WriteStep::kReplace, WriteRefusal::kChangedMeanwhile);
  if (WrittenSince(fd, info, &error)) return error;
  struct stat named;
  if (sys::FstatAt(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? error : Failed(WriteStep::kLookUp, errno);
  }
  return named.st_dev == info.st_dev && named.st_ino == info.st_ino ? WriteError() : error;
}

/// A temporary file beside the target: unnamed where the system offers
/// that, else named PendingName(target). It carries that name only while
/// it is being put in place, and loses it again unless it became the target.
class Temporary {
 public:
  /// `pending` is the name it may take (Folder::pending), none where every
  /// such name is taken; `unnamed` false makes it named from the start.
  /// Where it would need a name and something stands there, or it has
  /// none, it fails with EEXIST.
  Temporary(int dirFd, const std::string& pending, mode_t mode, bool unnamed = true)
      : dirFd_(dirFd), pending_(pending) {
    if (unnamed) {
      fd_.Reset(OpenUnnamedFile(dirFd, mode));
    } else {
      errno = ENOTSUP;
    }
    if (!fd_.valid() && errno == ENOTSUP) {
      if (pending_.empty()) {
        errno = EEXIST;
        return;
      }
      // O_EXCL never opens what stands at the name, nor follows a link
      // there: a FIFO or another user's link fails it with EEXIST.
      fd_.Reset(sys::OpenAt(dirFd, pending_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kNoAccessTime | O_CLOEXEC,
                            mode));
      named_ = fd_.valid();
    }
  }
  ~Temporary() {
    if (named_) sys::UnlinkAt(dirFd_, pending_.c_str(), 0);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int fd() const { return fd_.get(); }
  bool valid() const { return fd_.valid(); }
  /// The open file, for a caller that keeps it once it has its name.
  FileDescriptor Keep() { return std::move(fd_); }

  /// Gives the file the name `target`, which must be free: fails with
  /// EEXIST, and replaces nothing, when a file of that name exists.
  std::error_code LinkAs(const std::string& target) {
    if (!named_) {
      return NameUnnamedFile(fd(), dirFd_, target) ? std::error_code() : NamingError();
    }
    if (sys::LinkAt(dirFd_, pending_.c_str(), dirFd_, target.c_str(), 0) != 0) {
      return ErrnoCode(errno);
    }
    named_ = false;
    sys::UnlinkAt(dirFd_, pending_.c_str(), 0);  // should it stay, the next write removes it
    return {};
  }

  /// Renames the file over the existing `target`, atomically: a reader sees
  /// the old file or this one.
  std::error_code RenameOver(const std::string& target) {
    if (!named_) {
      // Linux cannot link over a name: the unnamed file takes the pending
      // name for the moment between link and rename.
      if (!NameUnnamedFile(fd(), dirFd_, pending_)) return NamingError();
      named_ = true;
    }
    if (sys::RenameAt(dirFd_, pending_.c_str(), dirFd_, target.c_str()) != 0) {
      return ErrnoCode(errno);
    }
    named_ = false;
    return {};
  }

 private:
  /// Why the unnamed file could not be named. Without /proc, naming it
  /// needs a privilege this process may lack, and the kernel says ENOENT:
  /// this system cannot name it here, as ENOTSUP says.
  static std::error_code NamingError() { return ErrnoCode(errno == ENOENT ? ENOTSUP : errno); }

  int dirFd_;
  std::string pending_;
  FileDescriptor fd_;
  bool named_ = false;  // whether the pending name leads to the file now
};

/// Writes `old` with `edit` applied to the empty file `fd`.
std::error_code WriteEdited(int fd, std::string_view old, const ProfileEdit& edit) {
  return WritePartsAt(fd, {old.substr(0, edit.at), edit.inserted, TextAfterEdit(old, edit)}, 0);
}

/// Puts the bytes of `old` from `at` back, cuts the file to its old size and
/// syncs it, as far as the disk still lets it. Returns false, having left
/// the file neither cut nor padded, when the bytes could not all be put
/// back: the file may then hold neither text.
bool RestoreOldBytes(int fd, std::string_view old, std::size_t at) {
  if (WriteAllAt(fd, old.substr(at), static_cast<off_t>(at))) return false;
  if (sys::Ftruncate(fd, static_cast<off_t>(old.size())) != 0) return false;
  sys::Fdatasync(fd);  // the old bytes are what readers see; the failure is reported already
  return true;
}

/// Whether this process, of effective user `euid`, may give a new file the
/// owner and group of `info`: root may give it anyone; others keep it their
/// own and may pass it to a group they are in.
bool CanGiveOwnerAndGroup(const struct stat& info, uid_t euid) {
  if (euid == 0) return true;
  if (info.st_uid != euid) return false;
  if (info.st_gid == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == info.st_gid) return true;
  }
  return false;
}

/// Whether a new file would carry the DOS attributes `dos`: the file has
/// only the archive bit, which a write sets anyway, as Windows sets it. The
/// others (hidden, system, not indexed, compressed...) are not copied: a
/// rename may change them again (ntfs-3g's hide_dot_files hides or shows a
/// file by its new name), so a copy could not be checked before it took
/// the old file's place.
bool CopyCarriesDosAttributes(std::optional<std::uint32_t> dos) {
  return dos && (*dos & ~(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL)) == 0;
}

/// Whether a replace can succeed and carry the file of one name, in a folder
/// this process may read, as far as can be known before making the copy;
/// the copy then shows whether it takes the flags, ACL and attributes, for
/// this process of effective user `euid`.
/// `folderInfo` is set to the folder's status.
bool ReplaceCanSucceed(const Folder& folder, const std::string& name, const struct stat& info,
                       std::optional<std::uint32_t> dos, std::size_t newSize, uid_t euid,
                       struct stat* folderInfo) {
  if (!CanGiveOwnerAndGroup(info, euid) || !CopyCarriesDosAttributes(dos)) return false;
  if (sys::Fstat(folder.fd, folderInfo) != 0) return false;
  if (folderInfo->st_dev != info.st_dev) return false;
  // A file mounted over the name (a bind mount) cannot be renamed over; the
  // copy this run last renamed there is no such file.
  if (info.st_ino != folder.placed && IsMountRoot(folder.fd, name)) return false;
  // Looked at each time: a rename it refuses would leave the copy's pending
  // name in a folder where nothing can be removed.
  return !FolderForbidsRenaming(folder.fd) && HasRoomFor(folder.fd, static_cast<off_t>(newSize));
}

/// The permission bits to create the copy of the file with status `info`
/// with in the folder of status `folderInfo`: its own where the copy is born
/// with its owner and group, so that no change of mode is needed; else the
/// owner's alone, so that no other group sees the bytes in the meantime.
mode_t CopyCreationMode(const struct stat& info, const struct stat& folderInfo, uid_t euid) {
  if (info.st_uid != euid) return 0600;
  const gid_t group = (folderInfo.st_mode & S_ISGID) != 0 ? folderInfo.st_gid : getegid();
  return info.st_gid == group ? info.st_mode & 0777 : 0600;
}

/// Gives `copy`, already written, the owner, group, mode, ACL and extended
/// attributes of the file `original` with status `info`, or returns false;
/// `own` is then the copy's status. This comes after the bytes, since a
/// write clears set-id bits and file capabilities, and in this order, since
/// a change of owner clears them too.
bool GiveIdentity(int copy, int original, const struct stat& info, struct stat* own) {
  if (sys::Fstat(copy, own) != 0) return false;
  const bool chown = own->st_uid != info.st_uid || own->st_gid != info.st_gid;
  if (chown && sys::Fchown(copy, info.st_uid, info.st_gid) != 0) return false;
  if ((chown || own->st_mode != info.st_mode) && sys::Fchmod(copy, info.st_mode & 07777) != 0) {
    return false;
  }
  if (!CopyFileAttributes(original, copy)) return false;
  // The kernel may drop a set-group-id bit silently rather than refuse it.
  return sys::Fstat(copy, own) == 0 && own->st_uid == info.st_uid &&
         own->st_gid == info.st_gid && own->st_mode == info.st_mode;
}

/// What an attempt at replacing the file came to.
struct Replacement {
  /// The copy could not be the old file, or this folder refused a step of
  /// the replace: nothing has changed, and the file is to be edited in place.
  bool editInPlace = false;
  WriteError error;
};

const Replacement kEditInPlace = {true, {}};

Replacement Replace(const Folder& folder, const std::string& name, int fd,
                    const struct stat& info, std::optional<std::uint32_t> dos,
                    std::string_view old, const ProfileEdit& edit, LandedFile* landed) {
  // A second name, or a folder that cannot be locked, rules it out at once.
  if (!folder.readable || info.st_nlink != 1) return kEditInPlace;
  const uid_t euid = geteuid();
  struct stat folderInfo;
  if (!ReplaceCanSucceed(folder, name, info, dos, EditedSize(old, edit), euid, &folderInfo)) {
    return kEditInPlace;
  }
  if (folder.pending.empty()) return kEditInPlace;  // no name the copy could pass through
  Temporary copy(folder.fd, folder.pending, CopyCreationMode(info, folderInfo, euid));
  if (!copy.valid()) {
    if (RefusedHere(ErrnoCode(errno))) return kEditInPlace;
    return {false, Failed(WriteStep::kReplace, errno)};
  }
  // Locked while no other writer can reach it: it has no name yet, or one
  // that only a writer holding the folder's lock may open. A lock the file
  // system refuses only keeps the copy from being kept.
  const bool locked = landed && sys::Flock(copy.fd(), LOCK_EX | LOCK_NB) == 0;
  // Flags first: some (no copy-on-write) take only on an empty file.
  if (!CopyInodeFlags(fd, copy.fd())) return kEditInPlace;
  if (const std::error_code error = WriteEdited(copy.fd(), old, edit)) {
    if (RefusedHere(error)) return kEditInPlace;
    return {false, Failed(WriteStep::kWrite, error)};
  }
  struct stat own;
  if (!GiveIdentity(copy.fd(), fd, info, &own)) return kEditInPlace;
  // fsync, not fdatasync: the owner, mode and attributes are the identity.
  if (sys::Fsync(copy.fd()) != 0) return {false, Failed(WriteStep::kSync, errno)};
  // The copy replaces only the file it was made from: another program's
  // write since the read would be lost with the old file.
  if (const WriteError moved = StillAsRead(folder.fd, name, fd, info)) return {false, moved};
  if (const std::error_code error = copy.RenameOver(name)) {
    if (RefusedHere(error)) return kEditInPlace;
    return {false, Failed(WriteStep::kReplace, error)};
  }
  if (sys::Fsync(folder.fd) != 0) {
    // The old inode has lost its name for good: give its bytes to the new one.
    const WriteError error = Failed(WriteStep::kSyncFolder, errno);
    const bool restored = RestoreOldBytes(copy.fd(), old, 0);
    sys::Fsync(folder.fd);
    return {false, AfterRestore(error, restored)};
  }
  // A program that writes without a lock, and had the old file open, may
  // have written it between that check and the rename: its write went with
  // the old file. Only the size and the modification time tell, since the
  // rename changes the old file's links and change time.
  WriteError unknown;
  if (WrittenSince(fd, info, &unknown)) {
    return {false, unknown ? AfterLanding(unknown)
                           : Failed(WriteStep::kReplace, WriteRefusal::kLostToRival)};
  }
  WriteError leads = NameLeadsTo(folder.fd, name, own, landed);
  if (!leads && locked) landed->copy = copy.Keep();
  return {false, std::move(leads)};
}

/// Writes `bytes` into the new `file` and names it `name`, synced.
WriteError LandThrough(const Folder& folder, const std::string& name, std::string_view bytes,
                       Temporary& file) {
  // A umask such as 0277 would leave a file its owner may not write again.
  struct stat info;
  if (sys::Fstat(file.fd(), &info) != 0) return Failed(WriteStep::kCreate, errno);
  if ((info.st_mode & 0600) != 0600 &&
      sys::Fchmod(file.fd(), (info.st_mode & 07777) | 0600) != 0) {
    return Failed(WriteStep::kCreate, errno);
  }
  if (const std::error_code error = WriteAllAt(file.fd(), bytes, 0)) {
    return Failed(WriteStep::kWrite, error);
  }
  if (sys::Fsync(file.fd()) != 0) return Failed(WriteStep::kSync, errno);
  if (const std::error_code error = file.LinkAs(name)) return Failed(WriteStep::kCreate, error);
  if (sys::Fsync(folder.fd) != 0) {
    WriteError error = Failed(WriteStep::kSyncFolder, errno);
    // A name that cannot be taken back stays, with the new bytes.
    if (sys::UnlinkAt(folder.fd, name.c_str(), 0) != 0) return AfterLanding(error);
    sys::Fsync(folder.fd);
    return error;
  }
  return NameLeadsTo(folder.fd, name, file.fd());
}

/// Why no temporary could be made for the new file `name` in `folder`. A
/// name the temporary would take that something else holds is no file that
/// appeared at `name` meanwhile (EEXIST), which would send the writer back
/// to look again, and again, for as long as it stays there.
WriteError NoTemporary(const Folder& folder, const std::string& name) {
  if (errno != EEXIST) return Failed(WriteStep::kCreate, errno);
  WriteError error = Failed(WriteStep::kCreate, WriteRefusal::kPendingNameTaken);
  const std::string taken = folder.pending.empty()
                                ? PendingName(name) + " and " + PendingName(name) + "~ are"
                                : folder.pending + " is";
  error.note = taken + " in the way of its temporary file";
  return error;
}

}  // namespace

std::string PendingName(const std::string& name) { return "." + name + ".pending"; }

void RemoveLeftovers(Folder* folder, const std::string& name, const std::string& file) {
  folder->pending.clear();
  if (!folder->readable) return;
  // Something that cannot be removed (a folder; another user's file in a
  // sticky folder) would turn each replace into an edit in place: the
  // spare name is taken instead, and the user told what is in the way.
  for (const std::string& pending : {PendingName(name), PendingName(name) + "~"}) {
    if (sys::UnlinkAt(folder->fd, pending.c_str(), 0) == 0 || errno == ENOENT) {
      folder->pending = pending;
      return;
    }
    const int error = errno;
    // A read-only file system refuses to remove even a name it lacks:
    // nothing is in the way, and the write will say what stops it.
    struct stat none;
    if (error == EROFS && sys::FstatAt(folder->fd, pending.c_str(), &none, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
      folder->pending = pending;
      return;
    }
    const std::string path = DirectoryOf(file) + "/" + pending;
    if (FirstNoticeOf(path)) {
      std::fprintf(stderr, "plotter-setup: cannot remove '%s', left in the way of writing %s: %s\n",
                   path.c_str(), BaseNameOf(file).c_str(), std::strerror(error));
    }
  }
}

WriteError LandNewFile(const Folder& folder, const std::string& name, std::string_view bytes) {
  if (!folder.readable) return Failed(WriteStep::kCreate, EACCES);  // the name could not be synced
  // An unnamed file takes the file's name directly, needing no pending one.
  Temporary unnamed(folder.fd, folder.pending, 0666);
  if (!unnamed.valid()) return NoTemporary(folder, name);
  const WriteError landed = LandThrough(folder, name, bytes, unnamed);
  if (landed.reason != std::errc::not_supported) return landed;
  // The unnamed file cannot be named here: a named one can.
  Temporary named(folder.fd, folder.pending, 0666, false);
  if (!named.valid()) return NoTemporary(folder, name);
  return LandThrough(folder, name, bytes, named);
}

WriteError LandEdit(const Folder& folder, const std::string& name, int fd,
                    const struct stat& info, std::optional<std::uint32_t> dos,
                    std::string_view old, const ProfileEdit& edit, LandedFile* landed) {
  const Replacement replaced = Replace(folder, name, fd, info, dos, old, edit, landed);
  if (!replaced.editInPlace) return replaced.error;
  const WriteError edited = EditInPlace(folder, name, fd, info, old, edit);
  return edited ? edited : NameLeadsTo(folder.fd, name, fd, landed);
}

WriteError MakeDurable(int fd) {
  return sys::Fdatasync(fd) == 0 ? WriteError() : Failed(WriteStep::kSync, errno);
}
