// Implements undo_journal.h over the system calls of system_calls.h.
#include "platform/posix/files/undo_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/posix/files/system_calls.h"
#include "platform/posix/wine/wine_prefix.h"

namespace {

/// This run's journal: one file, its name synced once, a record at a time.
struct RunJournal {
  FileDescriptor dir;  // its folder, a descriptor of its own
  std::string folder;  // that folder's path
  std::string name;
  FileDescriptor fd;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;  // the bytes it holds
  bool pending = false;    // a record whose edit has neither landed nor been undone
  bool named = false;      // its name synced

  ~RunJournal() { EndRunJournal(); }
};

RunJournal& Run() {
  static RunJournal run;
  return run;
}

std::string PathIn(const JournalFolder& folder, const std::string& name) {
  return folder.path + "/" + name;
}

/// A failure of `step` on the journal at `path`.
WriteError JournalError(WriteStep step, std::error_code reason, const std::string& path) {
  WriteError error = Failed(step, reason);
  error.file = path;
  return error;
}
WriteError JournalError(WriteStep step, int error, const std::string& path) {
  // O_NOFOLLOW's answer for a symbolic link at the name.
  if (error == ELOOP) return JournalError(step, WriteRefusal::kNotRegularFile, path);
  return JournalError(step, ErrnoCode(error), path);
}

/// Whether `error` says that this folder refuses a journal, so that the next
/// folder may take it, not that the disk fails.
bool RefusesJournal(int error) { return error == EROFS || RefusedHere(ErrnoCode(error)); }

/// Opens the folder `path`, making it 0700 with its missing parents; the
/// new names synced, so that a journal made in it is found after a crash.
/// `flags` are for `path` itself.
FileDescriptor OpenOrMakeFolder(const std::string& path, int flags) {
  FileDescriptor fd(sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
  if (fd.valid() || errno != ENOENT) return fd;
  const std::string parent = DirectoryOf(path);
  const std::string name = BaseNameOf(path);
  if (parent == path || name.empty()) return fd;
  const FileDescriptor up = OpenOrMakeFolder(parent, 0);
  if (!up.valid()) return FileDescriptor();
  if (sys::MkdirAt(up.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return FileDescriptor();
  if (sys::Fsync(up.get()) != 0) return FileDescriptor();
  return FileDescriptor(
      sys::OpenAt(up.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
}

/// Whether `error`, met opening a journal folder, says that it is not there
/// or not to be used, not that the disk fails.
bool AbsentOrRefused(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || RefusesJournal(error);
}

/// The user's own journal folder, or none where there is no home, it cannot
/// be made, or someone else could change what it holds. A folder that
/// cannot be looked into may hold a journal: `*error` says so.
JournalFolder OpenStateFolder(bool make, WriteError* error) {
  // A relative $XDG_STATE_HOME is to be ignored, as the XDG base
  // directories say.
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (state && state[0] == '/') {
    base = state;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return JournalFolder{FileDescriptor(), {}};
  }
  const std::string path = base + "/plotter-setup";
  JournalFolder folder{
      make ? OpenOrMakeFolder(path, O_NOFOLLOW)
           : FileDescriptor(sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
      path};
  struct stat info;
  if (!folder.fd.valid() || sys::Fstat(folder.fd.get(), &info) != 0) {
    if (!AbsentOrRefused(errno)) *error = JournalError(WriteStep::kLookUp, errno, path);
    return JournalFolder{FileDescriptor(), {}};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return JournalFolder{FileDescriptor(), {}};
  }
  return folder;
}

/// The journal `name` in `folder` whole (empty where it holds no record),
/// or nothing where there is none.
/// Anything else at the name, or a journal larger than `limit`, is an
/// error naming it; so is a failed read, which keeps it.
WriteError ReadJournal(const JournalFolder& folder, const std::string& name, std::uint64_t limit,
                       std::optional<std::string>* bytes, struct stat* info) {
  const std::string path = PathIn(folder, name);
  // Neither a FIFO's writer nor a link's target is waited for or followed.
  FileDescriptor fd(sys::OpenAt(folder.fd.get(), name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT ? WriteError() : JournalError(WriteStep::kRead, errno, path);
  if (sys::Fstat(fd.get(), info) != 0) return JournalError(WriteStep::kRead, errno, path);
  if (S_ISDIR(info->st_mode)) return JournalError(WriteStep::kRead, EISDIR, path);
  if (!S_ISREG(info->st_mode)) {
    return JournalError(WriteStep::kRead, WriteRefusal::kNotRegularFile, path);
  }
  // Checked before any byte is allocated: a sparse file of any size costs
  // nothing on the disk.
  if (static_cast<std::uint64_t>(info->st_size) > limit) {
    return JournalError(WriteStep::kRead, EFBIG, path);
  }
  // A retired record is not read: its bytes may be a large file's tail.
  std::string read(std::min<std::size_t>(NoRecord().size(), static_cast<std::size_t>(info->st_size)),
                   '\0');
  if (read.size() == NoRecord().size()) {
    const ssize_t got = sys::Pread(fd.get(), read.data(), read.size(), 0);
    if (got < 0) return JournalError(WriteStep::kRead, errno, path);
    if (static_cast<std::size_t>(got) == read.size() && HoldsNoRecord(read)) {
      *bytes = std::string();
      return {};
    }
  }
  read.assign(static_cast<std::size_t>(info->st_size), '\0');
  std::size_t done = 0;
  while (done < read.size()) {
    const ssize_t got = sys::Pread(fd.get(), &read[done], read.size() - done,
                                   static_cast<off_t>(done));
    if (got < 0) return JournalError(WriteStep::kRead, errno, path);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  read.resize(done);
  *bytes = std::move(read);
  return {};
}

/// The size no journal of a file of `fileSize` bytes exceeds: its old bytes
/// are at most the file's before the edit, which adds or removes one line.
std::uint64_t JournalLimit(std::size_t fileSize) {
  return 2 * static_cast<std::uint64_t>(fileSize) + (std::uint64_t{1} << 20);
}

bool IsRunJournal(const struct stat& info) {
  const RunJournal& run = Run();
  return run.fd.valid() && info.st_dev == run.device && info.st_ino == run.inode;
}

WriteError RemoveJournal(const JournalFolder& folder, const std::string& name) {
  if (sys::UnlinkAt(folder.fd.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return JournalError(WriteStep::kRemove, errno, PathIn(folder, name));
  }
  return {};
}

/// Renames the journal `name` to the first free `<name>.kept`,
/// `<name>.kept.2`, ..., and says so: its record may still be wanted by
/// hand, but not applied over what changed since.
WriteError KeepAside(const JournalFolder& folder, const std::string& name,
                     const std::string& file) {
  const std::string path = PathIn(folder, name);
  for (int n = 1; n < 1000; ++n) {
    const std::string kept = name + ".kept" + (n == 1 ? "" : "." + std::to_string(n));
    struct stat info;
    if (sys::FstatAt(folder.fd.get(), kept.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT) return JournalError(WriteStep::kRemove, errno, path);
    if (sys::RenameAt(folder.fd.get(), name.c_str(), folder.fd.get(), kept.c_str()) != 0) {
      return JournalError(WriteStep::kRemove, errno, path);
    }
    std::fprintf(stderr,
                 "plotter-setup: kept the undo journal of %s aside as '%s': the file changed since "
                 "the edit it records was cut short, so it was not applied\n",
                 file.c_str(), PathIn(folder, kept).c_str());
    return {};
  }
  return JournalError(WriteStep::kRemove, EEXIST, path);
}

/// Whether this run's journal is `name` in `folder`, the name still its own.
bool RunJournalIs(const JournalFolder& folder, const std::string& name) {
  const RunJournal& run = Run();
  struct stat named;
  return run.fd.valid() && run.folder == folder.path && run.name == name &&
         sys::FstatAt(folder.fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == run.device && named.st_ino == run.inode;
}

/// Makes the journal `name` in `folder` this run's, created; WriteRecord
/// syncs its name with its first record. Fails naming it.
WriteError StartRunJournal(const JournalFolder& folder, const std::string& name) {
  EndRunJournal();
  const std::string path = PathIn(folder, name);
  FileDescriptor fd(sys::OpenAt(folder.fd.get(), name.c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                0600));
  if (!fd.valid()) return JournalError(WriteStep::kWrite, errno, path);
  struct stat info;
  if (sys::Fstat(fd.get(), &info) != 0) {
    // What the open made (or an empty journal of a killed run) goes again.
    const int error = errno;
    sys::UnlinkAt(folder.fd.get(), name.c_str(), 0);
    return JournalError(WriteStep::kWrite, error, path);
  }
  if (!S_ISREG(info.st_mode)) {
    return JournalError(WriteStep::kWrite, WriteRefusal::kNotRegularFile, path);
  }
  RunJournal& run = Run();
  run.dir.Reset(fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  run.folder = folder.path;
  run.name = name;
  run.fd = std::move(fd);
  run.device = info.st_dev;
  run.inode = info.st_ino;
  run.size = static_cast<std::uint64_t>(info.st_size);
  run.pending = false;
  run.named = false;
  return {};
}

/// Writes `record` over this run's journal, `name` in `folder`, and syncs
/// it; a longer record left before it is cut to this one's end. Fails
/// naming it, with it removed: no byte of the file has changed.
WriteError WriteRecord(const JournalFolder& folder, const std::string& name,
                       const JournalRecord& record) {
  RunJournal& run = Run();
  const std::string header = JournalHeader(record);
  const std::uint64_t size = header.size() + record.oldBytes.size() + record.inserted.size();
  // Written over the last record, never cut: a shorter record leaves that
  // one's end after it, which its lengths tell apart.
  std::error_code error = WritePartsAt(run.fd.get(), {header, record.oldBytes, record.inserted}, 0);
  WriteStep step = WriteStep::kWrite;
  if (!error && sys::Fdatasync(run.fd.get()) != 0) {
    error = ErrnoCode(errno);
    step = WriteStep::kSync;
  }
  // Its name durable too, once, before the file's first byte changes: a
  // crash after it finds the journal.
  if (!error && !run.named && sys::Fsync(run.dir.get()) != 0) {
    error = ErrnoCode(errno);
    step = WriteStep::kSyncFolder;
  }
  if (error) {
    run.pending = false;
    EndRunJournal();
    return JournalError(step, error, PathIn(folder, name));
  }
  run.size = std::max(run.size, size);
  run.pending = true;
  run.named = true;
  return {};
}

}  // namespace

std::vector<JournalFolder> OpenJournalFolders(const std::string& file, bool make,
                                              WriteError* error) {
  std::vector<JournalFolder> folders;
  if (JournalFolder state = OpenStateFolder(make, error); state.fd.valid()) {
    folders.push_back(std::move(state));
  }
  struct stat prefixInfo{};
  for (const std::string& path : {WinePrefix(), DirectoryOf(file)}) {
    JournalFolder folder{FileDescriptor(sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                         path};
    struct stat info;
    if (!folder.fd.valid() || sys::Fstat(folder.fd.get(), &info) != 0) {
      if (!AbsentOrRefused(errno) && !*error) *error = JournalError(WriteStep::kLookUp, errno, path);
      continue;
    }
    if (info.st_dev == prefixInfo.st_dev && info.st_ino == prefixInfo.st_ino) continue;
    if (prefixInfo.st_ino == 0) prefixInfo = info;
    folders.push_back(std::move(folder));
  }
  return folders;
}

FileIdentity IdentityOf(int fd, const struct stat& info) {
  FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
#if defined(STATX_BTIME)
  struct statx birth;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 &&
      (birth.stx_mask & STATX_BTIME) != 0) {
    identity.birthSeconds = birth.stx_btime.tv_sec;
    identity.birthNanoseconds = birth.stx_btime.tv_nsec;
  }
#else
  (void)fd;
#endif
  return identity;
}

std::string JournalName(const std::string& name, FileIdentity file) {
  return "." + name + "." + std::to_string(file.inode) + "." +
         std::to_string(file.birthSeconds) + "." + std::to_string(file.birthNanoseconds) +
         ".journal";
}

WriteError KeepRecord(const std::vector<JournalFolder>& folders, const std::string& name,
                      const JournalRecord& record, std::string* path) {
  path->clear();
  const std::string journal = JournalName(name, record.file);
  WriteError refused = Failed(WriteStep::kWrite, ENOENT);  // no folder at all
  for (const JournalFolder& folder : folders) {
    WriteError error;
    if (!RunJournalIs(folder, journal)) error = StartRunJournal(folder, journal);
    if (!error) error = WriteRecord(folder, journal, record);
    if (!error) {
      *path = PathIn(folder, journal);
      return {};
    }
    // A folder that refuses the journal hands it to the next, as a
    // read-only prefix hands it to the file's folder.
    if (error.reason.category() != std::generic_category() ||
        !RefusesJournal(error.reason.value())) {
      return error;
    }
    refused = Failed(error.step, error.reason);
  }
  return refused;
}

void RetireRecord() {
  RunJournal& run = Run();
  if (!run.fd.valid()) return;
  run.pending = false;
  if (!WriteAllAt(run.fd.get(), NoRecord(), 0)) return;
  // The record left describes a file as it now is, untouched or edited
  // whole, which no reader takes for a tear; the run's end removes it.
  std::fprintf(stderr,
               "plotter-setup: cannot retire the record in the undo journal '%s/%s' (%s); the edit "
               "it records is whole\n",
               run.folder.c_str(), run.name.c_str(), std::strerror(errno));
}

void EndRunJournal() {
  RunJournal& run = Run();
  if (!run.fd.valid()) return;
  if (!run.pending && sys::UnlinkAt(run.dir.get(), run.name.c_str(), 0) != 0 && errno != ENOENT) {
    // The writes have landed: the run succeeds, and the journal left holds
    // no record or that of a whole edit, which no reader takes for a tear.
    std::fprintf(stderr,
                 "plotter-setup: cannot remove the undo journal '%s/%s' (%s); it records no "
                 "unfinished edit, and the next run removes it\n",
                 run.folder.c_str(), run.name.c_str(), std::strerror(errno));
  }
  run.fd.Reset();
  run.dir.Reset();
  run.folder.clear();
  run.name.clear();
  run.size = 0;
  run.pending = false;
}

int RollBack(int fd, const JournalRecord& record) {
  // The size last, and only once the old bytes are back: cutting or growing
  // the file over bytes not put back would lose them for good.
  if (const std::error_code error = WriteAllAt(fd, record.oldBytes, static_cast<off_t>(record.at))) {
    return error.value();
  }
  struct stat info;
  if (sys::Fstat(fd, &info) != 0) return errno;
  if (static_cast<std::uint64_t>(info.st_size) != record.oldSize &&
      sys::Ftruncate(fd, static_cast<off_t>(record.oldSize)) != 0) {
    return errno;
  }
  return sys::Fdatasync(fd) == 0 ? 0 : errno;
}

WriteError RecoverFromJournals(const std::vector<JournalFolder>& folders, const std::string& name,
                               int fd, FileIdentity file, std::string_view bytes,
                               bool* rolledBack) {
  *rolledBack = false;
  const std::string journal = JournalName(name, file);
  for (const JournalFolder& folder : folders) {
    std::optional<std::string> text;
    struct stat info;
    if (WriteError error = ReadJournal(folder, journal, JournalLimit(bytes.size()), &text, &info)) {
      return error;
    }
    if (!text) continue;
    if (HoldsNoRecord(*text) && IsRunJournal(info)) continue;  // this run's, between two edits
    const std::optional<JournalRecord> record = ParseJournal(*text);
    const JournalVerdict verdict =
        record ? JudgeJournal(*record, file, bytes) : JournalVerdict::kOtherFile;
    if (verdict == JournalVerdict::kRewritten) {
      if (WriteError error = KeepAside(folder, journal, name)) return error;
      continue;
    }
    if (verdict == JournalVerdict::kRollBack) {
      if (const int error = RollBack(fd, *record); error != 0) {
        WriteError damaged = Failed(WriteStep::kWrite, error);
        damaged.damaged = true;  // the journal stays, with the old bytes
        damaged.kept = PathIn(folder, journal);
        return damaged;
      }
      *rolledBack = true;
    }
    // The file is as the record's edit left it whole, or as it was before:
    // the record is done with, or names a file that no longer exists.
    if (WriteError error = RemoveJournal(folder, journal)) return error;
    if (*rolledBack) return {};
  }
  return {};
}

JournalLook LookForTear(const std::vector<JournalFolder>& folders, const std::string& name,
                        FileIdentity file, std::string_view bytes) {
  const std::string journal = JournalName(name, file);
  for (const JournalFolder& folder : folders) {
    std::optional<std::string> text;
    struct stat info;
    if (const WriteError error =
            ReadJournal(folder, journal, JournalLimit(bytes.size()), &text, &info)) {
      return {PathIn(folder, journal), error.reason.message()};
    }
    if (!text) continue;
    const std::optional<JournalRecord> record = ParseJournal(*text);
    if (record && JudgeJournal(*record, file, bytes) == JournalVerdict::kRollBack) {
      return {PathIn(folder, journal), {}};
    }
  }
  return {};
}
