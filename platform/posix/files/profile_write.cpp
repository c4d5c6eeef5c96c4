// Implements profile_write.h, one function for each step of its protocol.
#include "platform/posix/files/profile_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ini/ini_text.h"
#include "platform/posix/files/deferred_signals.h"
#include "platform/posix/files/file_io.h"
#include "platform/posix/files/file_landing.h"
#include "platform/posix/files/file_system_features.h"
#include "platform/posix/files/profile_lock.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/undo_journal.h"
#include "platform/posix/wine/wine_prefix.h"
#include "platform/win32_api.h"

namespace {

/// What one write puts where.
struct ValueWrite {
  const std::string& file;  // the Unix path, for the lock's notice
  const std::string& name;  // its last component, in the folder
  const char* section;
  const char* key;
  const char* value;
  /// The file system's root, locked where names lock apart: once locked,
  /// held to the end of the write.
  FileDescriptor* root;
};

/// Whether the open files `a` and `b` are one.
bool SameFile(int a, int b) {
  struct stat first, second;
  return sys::Fstat(a, &first) == 0 && sys::Fstat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

WriteError OpenFolder(const std::string& file, FileDescriptor* dir, Folder* folder) {
  const std::string path = DirectoryOf(file);
  dir->Reset(sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool readable = dir->valid();
  if (!readable && errno == EACCES) dir->Reset(OpenFolderToSearch(path));
  if (!dir->valid()) return Failed(WriteStep::kOpenFolder, errno);
  folder->fd = dir->get();
  folder->readable = readable;
  if (readable) {
    if (const std::error_code error = LockForWriting(dir->get(), file)) {
      return Failed(WriteStep::kLock, error);
    }
  }
  return {};
}

WriteError CreateFile(const Folder& folder, const ValueWrite& write, bool* created) {
  const ProfileEdit edit = PlanProfileEdit({}, write.section, write.key, write.value);
  DeferredSignals deferred;
  WriteError error = LandNewFile(folder, write.name, edit.inserted);
  if (error.reason == std::errc::file_exists) error.reason = WriteRefusal::kCreatedMeanwhile;
  *created = !error;
  return error;
}

/// Why the file with status `info` is not to be written, if it is not.
WriteError Unwritable(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return Failed(WriteStep::kOpen, EISDIR);
  if (!S_ISREG(info.st_mode)) return Failed(WriteStep::kOpen, WriteRefusal::kNotRegularFile);
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Failed(WriteStep::kOpen, WriteRefusal::kReadOnly);
  }
  if (LargerThanMemory(info.st_size)) {
    return Failed(WriteStep::kRead, WriteRefusal::kLargerThanMemory);
  }
  return {};
}

WriteError OpenAndLock(const Folder& folder, const ValueWrite& write, LockedFile* locked) {
  // Should a FIFO or a link take the file's place after it was looked up,
  // the open neither waits for a writer nor follows it.
  locked->fd.Reset(OpenToEdit(folder.fd, write.name));
  if (!locked->fd.valid()) {
    return Failed(WriteStep::kOpen, errno == ENOENT ? make_error_code(WriteRefusal::kNameChanged)
                                                    : ErrnoCode(errno));
  }
  const int fd = locked->fd.get();
  if (const std::error_code error = LockForWriting(fd, write.file)) {
    return Failed(WriteStep::kLock, error);
  }
  if (sys::Fstat(fd, &locked->info) != 0) return Failed(WriteStep::kLookUp, errno);
  if (!write.root->valid() && locked->info.st_nlink > 1 && !NamesShareOneLock(fd)) {
    // The root's lock comes before the folder's and the file's, for every
    // writer, so that two writers by different names never wait for each
    // other crosswise: those are let go, and the folder's taken again after
    // it. A folder already locked (the root itself) is not locked again.
    FileDescriptor root;
    if (const std::error_code error = OpenFileSystemRoot(folder.fd, &root)) {
      return Failed(WriteStep::kLock, error);
    }
    if (!folder.readable || !SameFile(root.get(), folder.fd)) {
      locked->fd.Reset();
      if (folder.readable) sys::Flock(folder.fd, LOCK_UN);
      if (const std::error_code error = LockForWriting(root.get(), write.file)) {
        return Failed(WriteStep::kLock, error);
      }
      if (folder.readable) {
        if (const std::error_code error = LockForWriting(folder.fd, write.file)) {
          return Failed(WriteStep::kLock, error);
        }
      }
    }
    *write.root = std::move(root);
    // The file may have changed meanwhile: the attempt starts again.
    return Failed(WriteStep::kLock, WriteRefusal::kLocksRetaken);
  }
  return {};
}

/// Whether the name still leads to the file that was locked: a rival may
/// have put another in its place before the lock was ours.
WriteError StillNamed(const Folder& folder, const ValueWrite& write, const LockedFile& locked) {
  if (!S_ISREG(locked.info.st_mode)) {
    return Failed(WriteStep::kOpen, WriteRefusal::kNotRegularFile);
  }
  struct stat named;
  if (sys::FstatAt(folder.fd, write.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_ino != locked.info.st_ino || named.st_dev != locked.info.st_dev) {
    return Failed(WriteStep::kOpen, WriteRefusal::kNameChanged);
  }
  return {};
}

/// Takes the DOS attributes of the locked file again, and refuses one that
/// is read-only for DOS. Where they cannot be told, the write goes on and
/// meets the file system's own answer.
WriteError DosReadOnly(LockedFile* locked) {
  locked->dos = locked->dosNever ? 0 : DosAttributes(locked->fd.get(), &locked->dosNever);
  if (locked->dos && (*locked->dos & FILE_ATTRIBUTE_READONLY) != 0) {
    return Failed(WriteStep::kOpen, WriteRefusal::kDosReadOnly);
  }
  return {};
}

/// Whether the file `fd`, read as `bytes`, still has the size and times of
/// `info`, taken before the read: a program that takes no lock (Wine's
/// writer cuts the file to nothing, then writes it whole) may have changed it
/// during the read, which then holds part of one version or none.
WriteError ReadWhole(int fd, const struct stat& info, std::string_view bytes) {
  struct stat now;
  if (sys::Fstat(fd, &now) != 0) return Failed(WriteStep::kRead, errno);
  if (static_cast<std::size_t>(now.st_size) != bytes.size() || !UnwrittenSince(info, now)) {
    return Failed(WriteStep::kRead, WriteRefusal::kChangedMeanwhile);
  }
  return {};
}

/// The file as this thread's last write left it: its own change, which it
/// need not wait to see settle.
struct Landed {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed {};
};
thread_local Landed lastLanded;

bool LandedHere(const struct stat& info) {
  return info.st_dev == lastLanded.device && info.st_ino == lastLanded.inode &&
         SameTime(info.st_ctim, lastLanded.changed);
}

void RememberLanding(const Folder& folder, const std::string& name) {
  struct stat info;
  if (sys::FstatAt(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    lastLanded = {info.st_dev, info.st_ino, info.st_ctim};
  }
}

/// RememberLanding() from what the name was found to lead to once the write
/// had landed, where that was looked up.
void RememberLanding(const Folder& folder, const std::string& name, const LandedFile& landed) {
  if (landed.known) {
    lastLanded = {landed.named.st_dev, landed.named.st_ino, landed.named.st_ctim};
    return;
  }
  RememberLanding(folder, name);
}

/// After another program wrote the old file `old` (still open) as the copy
/// replaced it: its write is in that file, no longer named. Once it has
/// settled, the write is made again on its bytes, over the copy the name
/// leads to now (`*copy`, opened here), so that neither program's change is
/// lost.
WriteError LandOverOwnCopy(const Folder& folder, const ValueWrite& write, int old,
                           std::optional<std::uint32_t> dos, FileDescriptor* copy) {
  struct stat written;
  if (sys::Fstat(old, &written) != 0) return AfterLanding(Failed(WriteStep::kLookUp, errno));
  std::this_thread::sleep_for(QuietLeft(written, kQuietBeforeReading));
  if (sys::Fstat(old, &written) != 0) return AfterLanding(Failed(WriteStep::kLookUp, errno));
  FileBytes bytes;
  if (const std::error_code error = ReadOneVersion(old, &written, &bytes)) {
    if (error == WriteRefusal::kChangedMeanwhile) {
      return Failed(WriteStep::kReplace, WriteRefusal::kLostToRival);  // it writes on
    }
    return AfterLanding(Failed(WriteStep::kRead, error));
  }
  // The copy: made and named by this write, under the folder's lock.
  copy->Reset(OpenToEdit(folder.fd, write.name));
  struct stat info;
  if (!copy->valid() || sys::Fstat(copy->get(), &info) != 0) {
    return AfterLanding(Failed(WriteStep::kLookUp, errno));
  }
  const std::string_view text = bytes.view();
  const ProfileEdit edit = PlanProfileEdit(text, write.section, write.key, write.value);
  return LandEdit(folder, write.name, copy->get(), info, dos, text, edit);
}

/// Edits the file `locked`, leaving in `*landed` what LandEdit() says of
/// the file the name leads to then.
WriteError EditFile(const Folder& folder, const ValueWrite& write, LockedFile& locked,
                    LandedFile* landed) {
  const int fd = locked.fd.get();
  // Wine's writer cuts the file to nothing, then writes it whole: an empty
  // file changed a moment ago by another program is read once it has
  // settled, lest its sections be taken for gone. (A file the same program
  // has half written again is seen before the replace; changes made under
  // the lock need no wait.)
  if (locked.info.st_size == 0 && !LandedHere(locked.info)) {
    if (const auto left = QuietLeft(locked.info, kQuietBeforeReading); left.count() > 0) {
      std::this_thread::sleep_for(left);
      return Failed(WriteStep::kRead, WriteRefusal::kChangedMeanwhile);
    }
  }
  FileBytes bytes;
  const auto size = static_cast<std::size_t>(locked.info.st_size);
  if (const std::error_code error = bytes.ReadAll(fd, size)) return Failed(WriteStep::kRead, error);
  const std::string_view text = bytes.view();
  if (const WriteError changed = ReadWhole(fd, locked.info, text)) return changed;
  // Before anything else: an edit in place that a crash cut short is undone,
  // once for as long as the file stays locked.
  if (folder.journals && !locked.journalsDone) {
    bool rolledBack = false;
    const FileIdentity identity = IdentityOf(fd, locked.info);
    if (WriteError error =
            RecoverFromJournals(*folder.journals, write.name, fd, identity, text, &rolledBack)) {
      return error;
    }
    // The old bytes are to be read again.
    if (rolledBack) return Failed(WriteStep::kRead, WriteRefusal::kJournalPlayedBack);
    locked.journalsDone = true;
  }
  const ProfileEdit edit = PlanProfileEdit(text, write.section, write.key, write.value);
  if (text.compare(edit.at, edit.removed, edit.inserted) == 0) return MakeDurable(fd);
  DeferredSignals deferred;
  WriteError result =
      LandEdit(folder, write.name, fd, locked.info, locked.dos, text, edit, landed);
  // The file whose write was lost last, and the copy that replaced it.
  FileDescriptor lost, copy;
  for (int again = 0; result.reason == WriteRefusal::kLostToRival && again < 3; ++again) {
    *landed = LandedFile();
    result = LandOverOwnCopy(folder, write, lost.valid() ? lost.get() : fd, locked.dos, &copy);
    lost = std::move(copy);
  }
  return result;
}

/// Whether the run's file `held`, open and locked, is the file of status
/// `named` that the name leads to, and locked as a new open would lock it:
/// a second name given to it meanwhile may call for the root's lock first.
/// Its status is then taken again.
bool StillHeld(WriteSession& run, const struct stat& named) {
  LockedFile& held = run.held;
  if (!held.fd.valid() || held.info.st_dev != named.st_dev || held.info.st_ino != named.st_ino) {
    return false;
  }
  if (sys::Fstat(held.fd.get(), &held.info) != 0) return false;
  if (run.root.valid() || held.info.st_nlink == 1) return true;
  if (!held.namesShareOneLock) held.namesShareOneLock = NamesShareOneLock(held.fd.get());
  return *held.namesShareOneLock;
}

/// One attempt at the write, under the folder's lock; kNameChanged when a
/// rival put another file in the name's place meanwhile.
WriteError TryWriteValue(WriteSession& run, const ValueWrite& write, bool* created) {
  const Folder& folder = run.folder;
  struct stat info;
  if (sys::FstatAt(folder.fd, write.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failed(WriteStep::kLookUp, errno);
    run.held = LockedFile();
    const WriteError made = CreateFile(folder, write, created);
    if (!made) RememberLanding(folder, write.name);
    return made;
  }
  if (const WriteError refused = Unwritable(info)) return refused;
  // A file held since the last write has kept its lock, and so its name
  // for every writer that takes the locks: the look-up above is the check.
  if (!StillHeld(run, info)) {
    // Its lock goes before any other open of the file asks for one.
    run.held = LockedFile();
    if (const WriteError error = OpenAndLock(folder, write, &run.held)) return error;
    if (const WriteError error = StillNamed(folder, write, run.held)) return error;
  }
  if (const WriteError error = DosReadOnly(&run.held)) return error;
  LandedFile landed;
  const WriteError edited = EditFile(folder, write, run.held, &landed);
  if (edited) return edited;
  RememberLanding(folder, write.name, landed);
  // A file replaced by its copy is no longer the one to hold: the copy is,
  // on the same file system, which the name was just found to lead to.
  if (lastLanded.inode != run.held.info.st_ino || lastLanded.device != run.held.info.st_dev) {
    LockedFile replaced = std::move(run.held);
    run.held = LockedFile();
    if (landed.copy.valid() && landed.known) {
      run.held.fd = std::move(landed.copy);
      run.held.info = landed.named;
      run.held.journalsDone = true;
      run.held.dosNever = replaced.dosNever;
      run.held.namesShareOneLock = replaced.namesShareOneLock;
      run.folder.placed = landed.named.st_ino;
    }
  }
  return edited;
}

/// Whether `run` holds the folder of `file`, and its path still leads there.
bool HoldsFolderOf(const WriteSession& run, const std::string& file) {
  if (run.file != file || !run.dir.valid() || run.owner != getpid()) return false;
  struct stat named;
  return sys::FstatAt(AT_FDCWD, DirectoryOf(file).c_str(), &named, 0) == 0 &&
         named.st_dev == run.dirDevice && named.st_ino == run.dirInode;
}

/// The folders for the undo journals of `file` (OpenJournalFolders of
/// undo_journal.h), kept open for the next write of the run: a run writes
/// one file 21 times, and opening them each time cost it more than its
/// journal's syncs. They are opened again for another file, user or prefix.
const std::vector<JournalFolder>& JournalFoldersOf(const std::string& file, WriteError* error) {
  struct Kept {
    std::string key;
    std::vector<JournalFolder> folders;
  };
  thread_local Kept kept;
  std::string key = file;
  for (const char* variable : {"XDG_STATE_HOME", "HOME"}) {
    const char* value = std::getenv(variable);
    key.append(1, '\0').append(value ? value : "");
  }
  key.append(1, '\0').append(WinePrefix());
  if (key != kept.key) {
    kept.key.clear();
    kept.folders = OpenJournalFolders(file, true, error);
    if (!*error) kept.key = std::move(key);
  }
  return kept.folders;
}

/// Opens and locks the folder of `file` for `run`, and removes what a killed
/// write left there.
WriteError TakeFolder(const std::string& file, const std::string& name, WriteSession* run) {
  if (const WriteError error = OpenFolder(file, &run->dir, &run->folder)) return error;
  WriteError unopened;
  run->folder.journals = &JournalFoldersOf(file, &unopened);
  if (unopened) return unopened;
  RemoveLeftovers(&run->folder, name, file);
  struct stat info;
  if (sys::Fstat(run->dir.get(), &info) == 0) {
    run->file = file;
    run->owner = getpid();
    run->dirDevice = info.st_dev;
    run->dirInode = info.st_ino;
  }
  return {};
}

WriteError WriteValue(const std::string& file, const char* section, const char* key,
                      const char* value, bool* created, WriteSession& run) {
  const std::string name = BaseNameOf(file);
  if (!HoldsFolderOf(run, file)) {
    run.Release();
    if (const WriteError error = TakeFolder(file, name, &run)) return error;
  }
  const ValueWrite write = {file, name, section, key, value, &run.root};
  // A writer that can lock only the file (its folder is search-only) finds
  // the name leading to a new file each time a replacing writer it waited
  // for is done: it tries again for as long as it would wait for a lock.
  // Only a program that ignores the locks keeps changing the file longer.
  const auto giveUp = std::chrono::steady_clock::now() + CurrentLockPatience().giveUp;
  WriteError error;
  for (int attempt = 0; attempt < 10 || std::chrono::steady_clock::now() < giveUp; ++attempt) {
    error = TryWriteValue(run, write, created);
    if (!CallsForAnotherAttempt(error)) return error;
    if (attempt >= 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return error;
}

}  // namespace

WriteError WriteProfileValue(const std::string& file, const char* section, const char* key,
                             const char* value, bool* created, WriteSession* session) {
  *created = false;
  WriteSession single;
  WriteSession& run = session ? *session : single;
  WriteError error = WriteValue(file, section, key, value, created, run);
  // A folder that cannot be locked is not kept: another writer may be in it.
  if (error || !run.folder.readable) run.Release();
  return error;
}

namespace {

/// Whether the open file `fd` gives each of `written` as it was written.
/// A read during another program's rewrite is made again.
WriteError GivesWrittenValues(int fd, const std::vector<WrittenValue>& written) {
  struct stat info;
  if (sys::Fstat(fd, &info) != 0) return AfterLanding(Failed(WriteStep::kConfirm, errno));
  FileBytes bytes;
  if (const std::error_code error = ReadOneVersion(fd, &info, &bytes)) {
    if (error == WriteRefusal::kChangedMeanwhile) return Failed(WriteStep::kConfirm, error);
    return AfterLanding(Failed(WriteStep::kConfirm, error));
  }
  for (const WrittenValue& value : written) {
    const std::optional<std::string> raw = FindProfileString(bytes.view(), value.section, value.key);
    if (!raw || ValueAsRead(*raw) != ValueAsRead(value.value)) {
      return Failed(WriteStep::kConfirm, WriteRefusal::kUndoneMeanwhile);
    }
  }
  return {};
}

}  // namespace

WriteError FlushProfile(const std::string& file, const std::vector<WrittenValue>& written,
                        WriteSession* session) {
  // The run's commit: every edit of it has landed and been synced.
  EndRunJournal();
  if (session) session->Release();
  // Where no regular file stands, no write of this service landed: there is
  // nothing to commit, as Windows has nothing cached for such a path.
  FileDescriptor fd(OpenLeavingAccessTime([&](int flags) { return sys::Open(file.c_str(), flags); },
                                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    return errno == ENOENT || errno == ENOTDIR ? WriteError() : Failed(WriteStep::kOpen, errno);
  }
  struct stat info;
  if (sys::Fstat(fd.get(), &info) != 0) return Failed(WriteStep::kLookUp, errno);
  if (!S_ISREG(info.st_mode)) return {};
  // Every write of the run synced itself: the file holds them, but the disk
  // may not keep them.
  if (sys::Fsync(fd.get()) != 0) return AfterLanding(Failed(WriteStep::kSync, errno));
  return written.empty() ? WriteError() : GivesWrittenValues(fd.get(), written);
}
