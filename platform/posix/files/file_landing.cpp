// Implements file_landing.h over POSIX calls, with unnamed_file.h,
// attribute_copy.h and file_system_features.h for what only some systems
// and builds offer.
#include "platform/posix/files/file_landing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/posix/files/attribute_copy.h"
#include "platform/posix/files/file_io.h"
#include "platform/posix/files/file_system_features.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/undo_journal.h"
#include "platform/posix/files/unnamed_file.h"
#include "platform/win32_api.h"

namespace {

/// Whether `error` says that this folder or file system refuses a step of
/// the replace (permissions, flags, a mount, space for the second copy),
/// not that the disk fails: the edit in place may still succeed.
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

/// Whether `name` in `dirFd` leads to the file of status `file`: a bind
/// mount over the name, or a file renamed over it, may have taken its place
/// while the write was under way. A name that cannot be looked up (a file
/// system shut down after a sync that still answered 0) fails the write.
WriteError NameLeadsTo(int dirFd, const std::string& name, const struct stat& file) {
  struct stat named;
  if (sys::FstatAt(dirFd, name.c_str(), &named, 0) != 0) {
    return Failed(WriteStep::kLookUp, errno);
  }
  if (named.st_dev != file.st_dev || named.st_ino != file.st_ino) {
    return Failed(WriteStep::kLookUp, WriteRefusal::kNameChanged);
  }
  return {};
}

/// NameLeadsTo() for the open file `fd`.
WriteError NameLeadsTo(int dirFd, const std::string& name, int fd) {
  struct stat file;
  if (sys::Fstat(fd, &file) != 0) return Failed(WriteStep::kLookUp, errno);
  return NameLeadsTo(dirFd, name, file);
}

/// A temporary file beside the target: unnamed where the system offers
/// that, else named PendingName(target). It carries that name only while
/// it is being put in place, and loses it again unless it became the target.
class Temporary {
 public:
  /// `pending` is the name it may take (Folder::pending); `unnamed` false
  /// makes it named from the start.
  Temporary(int dirFd, const std::string& pending, mode_t mode, bool unnamed = true)
      : dirFd_(dirFd), pending_(pending) {
    if (unnamed) {
      fd_.Reset(OpenUnnamedFile(dirFd, mode));
    } else {
      errno = ENOTSUP;
    }
    if (!fd_.valid() && errno == ENOTSUP) {
      fd_.Reset(sys::OpenAt(dirFd, pending_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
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

std::string_view Suffix(std::string_view old, const ProfileEdit& edit) {
  return old.substr(edit.at + edit.removed);
}

std::size_t NewSize(std::string_view old, const ProfileEdit& edit) {
  return old.size() - edit.removed + edit.inserted.size();
}

/// Writes `old` with `edit` applied to the empty file `fd`.
std::error_code WriteEdited(int fd, std::string_view old, const ProfileEdit& edit) {
  return WritePartsAt(fd, {old.substr(0, edit.at), edit.inserted, Suffix(old, edit)}, 0);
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

/// `error`, after which RestoreOldBytes() came to `restored`.
WriteError AfterRestore(WriteError error, bool restored) {
  error.damaged = !restored;
  return error;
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

/// Whether a replace can succeed and carry the file, as far as can be known
/// before making the copy; the copy then shows whether it takes the flags,
/// ACL and attributes, for this process of effective user `euid`.
/// `folderInfo` is set to the folder's status.
bool ReplaceCanSucceed(const Folder& folder, const std::string& name, const struct stat& info,
                       std::optional<std::uint32_t> dos, std::size_t newSize, uid_t euid,
                       struct stat* folderInfo) {
  if (!folder.readable || info.st_nlink != 1 || !CanGiveOwnerAndGroup(info, euid) ||
      !CopyCarriesDosAttributes(dos)) {
    return false;
  }
  if (sys::Fstat(folder.fd, folderInfo) != 0) return false;
  // A file mounted over the name (a bind mount) cannot be renamed over.
  if (folderInfo->st_dev != info.st_dev || IsMountRoot(folder.fd, name)) return false;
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
                    std::string_view old, const ProfileEdit& edit) {
  const uid_t euid = geteuid();
  struct stat folderInfo;
  if (!ReplaceCanSucceed(folder, name, info, dos, NewSize(old, edit), euid, &folderInfo)) {
    return kEditInPlace;
  }
  if (folder.pending.empty()) return kEditInPlace;  // no name the copy could pass through
  Temporary copy(folder.fd, folder.pending, CopyCreationMode(info, folderInfo, euid));
  if (!copy.valid()) {
    if (RefusedHere(ErrnoCode(errno))) return kEditInPlace;
    return {false, Failed(WriteStep::kReplace, errno)};
  }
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
  return {false, NameLeadsTo(folder.fd, name, own)};
}

/// Whether the file-size limit lets the file grow to `size`.
bool WithinSizeLimit(std::size_t size) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         size <= limit.rlim_cur;
}

/// Whether the file `fd` still has the size, and the times of last change,
/// of `info`: a program that takes no lock would have changed them.
bool Unchanged(int fd, const struct stat& info, off_t size) {
  struct stat now;
  return sys::Fstat(fd, &now) == 0 && now.st_size == size &&
         now.st_mtim.tv_sec == info.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == info.st_mtim.tv_nsec &&
         now.st_ctim.tv_sec == info.st_ctim.tv_sec && now.st_ctim.tv_nsec == info.st_ctim.tv_nsec;
}

/// The bytes of `fd` from `from` to `to`, as far as it has them.
std::string ReadRange(int fd, std::size_t from, std::size_t to) {
  std::string bytes(to - from, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = sys::Pread(fd, &bytes[done], bytes.size() - done,
                                   static_cast<off_t>(from + done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

/// Whether the file `fd` holds `first`, then `second`, from `offset`. It
/// reads a piece at a time, so that checking a large file's edit costs no
/// second copy of it in memory.
bool FileHolds(int fd, std::size_t offset, std::string_view first, std::string_view second) {
  constexpr std::size_t kPiece = 1 << 16;
  std::string piece(std::min(kPiece, first.size() + second.size()), '\0');
  while (!first.empty() || !second.empty()) {
    const std::size_t wanted = std::min(piece.size(), first.size() + second.size());
    const ssize_t got = sys::Pread(fd, piece.data(), wanted, static_cast<off_t>(offset));
    if (got <= 0) return false;
    offset += static_cast<std::size_t>(got);
    std::string_view read(piece.data(), static_cast<std::size_t>(got));
    for (std::string_view* part : {&first, &second}) {
      const std::size_t compared = std::min(read.size(), part->size());
      if (read.substr(0, compared) != part->substr(0, compared)) return false;
      read.remove_prefix(compared);
      part->remove_prefix(compared);
    }
  }
  return true;
}

/// Whether the file `fd` is what the edit of `record` made: its size, the
/// kept bytes that the record's checksum covers, and `inserted`, then
/// `rest`, from `at`.
bool HoldsEdit(int fd, const JournalRecord& record, std::string_view inserted,
               std::string_view rest) {
  struct stat now;
  if (sys::Fstat(fd, &now) != 0 || static_cast<std::uint64_t>(now.st_size) != record.newSize) {
    return false;
  }
  const std::size_t at = static_cast<std::size_t>(record.at);
  const std::string kept = ReadRange(fd, KeptWindowStart(at), at);
  return JournalChecksum(kept) == record.before && FileHolds(fd, at, inserted, rest);
}

/// After another program rewrote the file shorter than `at` just before the
/// edit's write, which then left NUL bytes from its end to `at`: cuts the
/// file back to that end, which gives back that program's file whole.
/// Returns whether it did. Profile text holds no run of NULs ending where
/// the edit began, but such a hole does.
bool CutHoleBeforeEdit(int fd, std::size_t at) {
  const std::string before = ReadRange(fd, 0, at);
  if (before.size() != at) return false;
  std::size_t end = at;
  while (end > 0 && before[end - 1] == '\0') --end;
  if (end == at) return false;
  return sys::Ftruncate(fd, static_cast<off_t>(end)) == 0 && sys::Fdatasync(fd) == 0;
}

WriteError EditInPlace(const Folder& folder, const std::string& name, int fd,
                       const struct stat& info, std::string_view old, const ProfileEdit& edit) {
  WriteError changed = Failed(WriteStep::kWrite, WriteRefusal::kChangedMeanwhile);
  const std::size_t newSize = NewSize(old, edit);
  const off_t oldEnd = static_cast<off_t>(old.size());
  if (!Unchanged(fd, info, oldEnd)) return changed;
  struct stat reserved = info;
  if (newSize > old.size()) {
    if (!WithinSizeLimit(newSize)) return Failed(WriteStep::kReserve, EFBIG);
    const int refused = ReserveKeepingSize(fd, oldEnd, static_cast<off_t>(newSize) - oldEnd);
    if (refused != 0) return Failed(WriteStep::kReserve, refused);  // no byte has changed
    if (sys::Fstat(fd, &reserved) != 0) return Failed(WriteStep::kReserve, errno);
  }
  const std::string_view rest = Suffix(old, edit);
  const JournalRecord record =
      RecordEdit({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
                 old, edit.at, edit.inserted, rest);
  const std::string journal = JournalName(name, record.file);
  const int unkept = folder.journal < 0 ? ENOENT : KeepJournal(folder.journal, journal, record);
  // A folder that refuses the journal leaves the edit as Windows makes it; a
  // disk that fails it would fail the edit too.
  if (unkept != 0 && !RefusedHere(ErrnoCode(unkept)) && unkept != EROFS && unkept != ENOENT) {
    return Failed(WriteStep::kWrite, unkept);
  }
  if (unkept != 0) {
    std::fprintf(stderr,
                 "Cannot keep an undo journal for %s (%s): it is edited in place without one, "
                 "and a crash during the edit could damage it.\n",
                 name.c_str(), std::strerror(unkept));
  }
  const auto retire = [&] {
    if (unkept == 0) RetireJournal(folder.journal, journal);
  };
  // The journal took a moment: a program that takes no lock may have
  // written since the file was read.
  if (!Unchanged(fd, reserved, oldEnd)) {
    retire();
    return changed;
  }
  WriteError error;
  if (const std::error_code unwritten =
          WritePartsAt(fd, {edit.inserted, rest}, static_cast<off_t>(edit.at))) {
    error = Failed(WriteStep::kWrite, unwritten);
  } else if (newSize < old.size() && sys::Ftruncate(fd, static_cast<off_t>(newSize)) != 0) {
    error = Failed(WriteStep::kWrite, errno);
  } else if (sys::Fdatasync(fd) != 0) {
    error = Failed(WriteStep::kSync, errno);
  } else if (!HoldsEdit(fd, record, edit.inserted, rest)) {
    // Another program rewrote the file while the edit was written: the
    // journal's old bytes are not its bytes, so they stay out of it.
    retire();
    if (CutHoleBeforeEdit(fd, edit.at)) return changed;
    return Failed(WriteStep::kWrite, WriteRefusal::kOverwrittenMeanwhile);
  } else {
    retire();
    return {};
  }
  // Put back from the record, which never cuts or pads the file over bytes
  // not put back; the journal keeps them where that fails.
  const bool restored = RollBack(fd, record) == 0;
  if (restored) retire();
  error = AfterRestore(error, restored);
  if (!restored && unkept == 0) error.kept = folder.journalPath + "/" + journal;
  return error;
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
    const WriteError error = Failed(WriteStep::kSyncFolder, errno);
    sys::UnlinkAt(folder.fd, name.c_str(), 0);
    sys::Fsync(folder.fd);
    return error;
  }
  return NameLeadsTo(folder.fd, name, file.fd());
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
    std::fprintf(stderr, "Cannot remove %s/%s, left in the way of writing %s: %s.\n",
                 DirectoryOf(file).c_str(), pending.c_str(), BaseNameOf(file).c_str(),
                 std::strerror(errno));
  }
}

WriteError LandNewFile(const Folder& folder, const std::string& name, std::string_view bytes) {
  if (!folder.readable) return Failed(WriteStep::kCreate, EACCES);  // the name could not be synced
  if (folder.pending.empty()) return Failed(WriteStep::kCreate, EEXIST);  // no name to make it under
  Temporary unnamed(folder.fd, folder.pending, 0666);
  if (!unnamed.valid()) return Failed(WriteStep::kCreate, errno);
  const WriteError landed = LandThrough(folder, name, bytes, unnamed);
  if (landed.reason != std::errc::not_supported) return landed;
  // The unnamed file cannot be named here: a named one can.
  Temporary named(folder.fd, folder.pending, 0666, false);
  if (!named.valid()) return Failed(WriteStep::kCreate, errno);
  return LandThrough(folder, name, bytes, named);
}

WriteError LandEdit(const Folder& folder, const std::string& name, int fd,
                    const struct stat& info, std::optional<std::uint32_t> dos,
                    std::string_view old, const ProfileEdit& edit) {
  const Replacement replaced = Replace(folder, name, fd, info, dos, old, edit);
  if (!replaced.editInPlace) return replaced.error;
  const WriteError edited = EditInPlace(folder, name, fd, info, old, edit);
  return edited ? edited : NameLeadsTo(folder.fd, name, fd);
}

WriteError MakeDurable(int fd) {
  return sys::Fdatasync(fd) == 0 ? WriteError() : Failed(WriteStep::kSync, errno);
}
