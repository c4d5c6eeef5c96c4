// Implements WritePrivateProfileStringA of platform/win32_api.h: each write
// is a read-modify-write of the whole file under the locks of
// profile_lock.h, on its folder and on the file itself.
//   - the text is edited as Windows edits it (ini_text.h), keeping every byte
//     it does not have to change;
//   - the write lands as file_landing.h says: replaced atomically when the
//     copy can be the old file in every respect, otherwise edited in place;
//     either way synced before the call returns TRUE;
//   - a symbolic link is followed to its target and stays a link;
//   - only regular files are written: a device, FIFO, socket or directory is
//     refused without being opened, so nothing blocks and nothing is read;
//   - a file without write permission bits is refused even to root, as
//     Windows refuses its read-only attribute to administrators, and so is
//     a file whose file system keeps that attribute and has it set (NTFS,
//     which shows such a file writable);
//   - the ending signals wait while a write is under way (deferred_signals.h);
//   - nothing is thrown out of the call: running out of memory is
//     ERROR_NOT_ENOUGH_MEMORY.
// Deleting keys or sections (a null key or value) is not offered.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/files/deferred_signals.h"
#include "platform/posix/wine/dos_path.h"
#include "platform/posix/files/file_io.h"
#include "platform/posix/files/file_landing.h"
#include "platform/posix/files/file_system_features.h"
#include "ini/ini_text.h"
#include "platform/posix/last_error.h"
#include "platform/posix/files/profile_lock.h"
#include "platform/posix/files/undo_journal.h"
#include "platform/posix/wine/wine_prefix.h"
#include "platform/posix/files/system_calls.h"
#include "platform/win32_api.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

/// A rival kept the lock past our patience, or the lock call failed.
BOOL LockFailed() {
  return errno == EWOULDBLOCK ? Fail(ERROR_SHARING_VIOLATION) : FailWithErrno(errno);
}

BOOL Landed(int error) { return error == 0 ? TRUE : FailWithErrno(error); }

bool HasWriteBits(const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

/// Whether the open file `fd` carries the DOS read-only attribute. Where it
/// cannot be told, the write goes on and meets the file system's own answer.
bool MarkedReadOnly(int fd) {
  const auto attributes = DosAttributes(fd);
  return attributes && (*attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

/// The folder of `file`, open and locked for writing it; a folder this
/// process may search but not read is opened for the *at() calls only, and
/// unlocked: the lock on the file alone serialises the edit in place made
/// there.
BOOL OpenFolder(const std::string& file, FileDescriptor* dir, Folder* folder) {
  const std::string path = DirectoryOf(file);
  dir->Reset(sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool readable = dir->valid();
  if (!readable && errno == EACCES) dir->Reset(OpenFolderToSearch(path));
  if (!dir->valid()) return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailWithErrno(errno);
  folder->fd = dir->get();
  folder->readable = readable;
  if (readable && !LockForWriting(dir->get(), file)) return LockFailed();
  return TRUE;
}

/// Opens the folder for the undo journals of the file `file` in `folder`:
/// the Wine prefix's own folder, which its user owns and can write even
/// where the file's folder takes no new name; else the file's folder.
void OpenJournalFolder(const std::string& file, FileDescriptor* journal, Folder* folder) {
  const std::string prefix = WinePrefix();
  journal->Reset(sys::Open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (journal->valid()) {
    folder->journal = journal->get();
    folder->journalPath = prefix;
  } else if (folder->readable) {
    folder->journal = folder->fd;
    folder->journalPath = DirectoryOf(file);
  }
}

/// Whether the open files `a` and `b` are one.
bool SameFile(int a, int b) {
  struct stat first, second;
  return sys::Fstat(a, &first) == 0 && sys::Fstat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/// Another program put a file in the name's place meanwhile: look again.
constexpr std::nullopt_t kRaced = std::nullopt;

/// One attempt at the write, under the folder's lock: its result, or kRaced.
std::optional<BOOL> TryWriteValue(const Folder& folder, FileDescriptor* root,
                                  const std::string& file, const std::string& name,
                                  const char* section, const char* key, const char* value) {
  struct stat info;
  if (sys::FstatAt(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return FailWithErrno(errno);
    const ProfileEdit edit = PlanProfileEdit({}, section, key, value);
    DeferredSignals deferred;
    const int landed = LandNewFile(folder, name, edit.inserted);
    if (landed == EEXIST || landed == kChangedMeanwhile) return kRaced;
    if (landed != 0) return FailWithErrno(landed);
    // Windows leaves the error of its failed first open after creating a file.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return TRUE;
  }
  if (!S_ISREG(info.st_mode) || !HasWriteBits(info)) return Fail(ERROR_ACCESS_DENIED);
  if (LargerThanMemory(info.st_size)) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  // O_NONBLOCK and O_NOFOLLOW: should a FIFO or a link take the file's place
  // after the test above, the open neither waits for a writer nor follows.
  FileDescriptor fd(sys::OpenAt(folder.fd, name.c_str(),
                           O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return kRaced;
    return FailWithErrno(errno);
  }
  // A writer that reaches the file by another folder holds another folder
  // lock: the lock on the file serialises the two (or, where the names of
  // one file have locks of their own, the lock on the file system's root).
  // Once it is held, the name must still lead to this file, which a rival
  // may have replaced.
  if (!LockForWriting(fd.get(), file)) return LockFailed();
  struct stat opened, named;
  if (sys::Fstat(fd.get(), &opened) != 0) return FailWithErrno(errno);
  if (!root->valid() && opened.st_nlink > 1 && !NamesShareOneLock(fd.get())) {
    // The root's lock comes first of all, for every writer, so that two
    // writers by different names never wait for each other crosswise: it is
    // taken on its own, and the folder's and the file's taken again after it.
    FileDescriptor found(OpenFileSystemRoot(folder.fd));
    if (!found.valid()) return FailWithErrno(errno);
    if (!folder.readable || !SameFile(found.get(), folder.fd)) {  // a folder locked is not locked again
      fd.Reset();
      if (folder.readable) sys::Flock(folder.fd, LOCK_UN);
      if (!LockForWriting(found.get(), file)) return LockFailed();
      if (folder.readable && !LockForWriting(folder.fd, file)) return LockFailed();
    }
    // Held from here to the end of the write; the file may have changed
    // meanwhile, so the attempt starts again.
    *root = std::move(found);
    return kRaced;
  }
  if (!S_ISREG(opened.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (sys::FstatAt(folder.fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
    return kRaced;
  }
  if (MarkedReadOnly(fd.get())) return Fail(ERROR_ACCESS_DENIED);
  FileBytes bytes;
  if (!bytes.ReadAll(fd.get(), static_cast<std::size_t>(opened.st_size))) {
    return FailWithErrno(errno);
  }
  const std::string_view text = bytes.view();
  // Before anything else: an edit in place that a crash cut short is undone.
  if (folder.journal >= 0) {
    switch (RecoverFromJournal(folder.journal, name, fd.get(), text)) {
      case JournalFound::kNone: break;
      case JournalFound::kRolledBack: return kRaced;  // read the old bytes again
      case JournalFound::kFailed: {
        const int error = errno;
        std::fprintf(stderr, "%s holds an edit cut short that cannot be undone; its old bytes "
                     "are kept in %s/%s.\n", file.c_str(), folder.journalPath.c_str(),
                     JournalName(name, {static_cast<std::uint64_t>(opened.st_dev),
                                        static_cast<std::uint64_t>(opened.st_ino)}).c_str());
        return FailWithErrno(error);
      }
    }
  }
  const ProfileEdit edit = PlanProfileEdit(text, section, key, value);
  if (text.compare(edit.at, edit.removed, edit.inserted) == 0) {
    // Already so; but an earlier write whose sync failed may have left
    // these bytes in memory only.
    return Landed(MakeDurable(fd.get()));
  }
  DeferredSignals deferred;
  const int landed = LandEdit(folder, name, fd.get(), opened, text, edit);
  if (landed == kChangedMeanwhile) return kRaced;  // written anew on what the other wrote
  if (landed == kOverwrittenMeanwhile) {
    std::fprintf(stderr, "Another program rewrote %s during this write, which may have "
                 "overwritten part of what it wrote.\n", file.c_str());
    return Fail(ERROR_SHARING_VIOLATION);
  }
  return Landed(landed);
}

BOOL WriteValue(const std::string& file, const char* section, const char* key,
                const char* value) {
  FileDescriptor dir;
  Folder folder;
  if (!OpenFolder(file, &dir, &folder)) return FALSE;
  FileDescriptor journal;
  OpenJournalFolder(file, &journal, &folder);
  const std::string name = BaseNameOf(file);
  RemoveLeftovers(&folder, name, file);
  FileDescriptor root;  // the file system root's lock, once a write needs it
  // A writer that can lock only the file (its folder is search-only) finds
  // the name leading to a new file each time a replacing writer it waited
  // for is done: it tries again for as long as it would wait for a lock.
  // Only a program that ignores the locks keeps changing the name longer.
  const auto giveUp = std::chrono::steady_clock::now() + CurrentLockPatience().giveUp;
  for (int attempt = 0; attempt < 10 || std::chrono::steady_clock::now() < giveUp;
       ++attempt) {
    if (const auto result = TryWriteValue(folder, &root, file, name, section, key, value)) {
      return *result;
    }
    if (attempt >= 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Fail(ERROR_SHARING_VIOLATION);
}

/// Syncs the file and its directory, so that the name is as durable as the
/// bytes each write has already synced.
BOOL Flush(const std::string& file) {
  FileDescriptor fd(sys::Open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!fd.valid() || sys::Fstat(fd.get(), &info) != 0) return FailWithErrno(errno);
  if (!S_ISREG(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (sys::Fsync(fd.get()) != 0) return FailWithErrno(errno);
  FileDescriptor dir(sys::Open(DirectoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || sys::Fsync(dir.get()) != 0) return FailWithErrno(errno);
  return TRUE;
}

}  // namespace

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key,
                                       LPCSTR value, LPCSTR path) {
  return WithoutExceptions(FALSE, [&] {
    if (!path) return FailWithErrno(EINVAL);
    const std::string file = FollowLinks(ToUnixPath(ProfileFilePath(path)));
    if (!section && !key && !value) return Flush(file);
    if (!section) return Fail(ERROR_FILE_NOT_FOUND);  // as Windows reports it
    if (!key || !value) return FailWithErrno(EINVAL);
    return WriteValue(file, section, key, value);
  });
}
