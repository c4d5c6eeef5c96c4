// Implements undo_journal.h over the system calls of system_calls.h.
#include "platform/posix/files/undo_journal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/posix/files/file_io.h"
#include "platform/posix/files/system_calls.h"

namespace {

/// The journal `name` in `dirFd` whole, or nothing when there is none or it
/// cannot be read.
std::optional<std::string> ReadJournal(int dirFd, const std::string& name) {
  FileDescriptor fd(sys::OpenAt(dirFd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!fd.valid() || sys::Fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = sys::Pread(fd.get(), &bytes[done], bytes.size() - done,
                                   static_cast<off_t>(done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::string JournalName(const std::string& name, FileIdentity file) {
  // By the inode alone, as FileIdentity::SameFile tells files apart.
  return "." + name + "." + std::to_string(file.inode) + ".journal";
}

int KeepJournal(int dirFd, const std::string& name, const JournalRecord& record) {
  FileDescriptor fd(sys::OpenAt(dirFd, name.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno;
  // The journal, then its name, durable before the file's first byte
  // changes: a crash after it finds them both.
  int error = WritePartsAt(fd.get(), {JournalHeader(record), record.oldBytes}, 0).value();
  if (error == 0 && sys::Fdatasync(fd.get()) != 0) error = errno;
  if (error == 0 && sys::Fsync(dirFd) != 0) error = errno;
  if (error != 0) sys::UnlinkAt(dirFd, name.c_str(), 0);
  return error;
}

void RetireJournal(int dirFd, const std::string& name) { sys::UnlinkAt(dirFd, name.c_str(), 0); }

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

JournalFound RecoverFromJournal(int dirFd, const std::string& name, int fd, FileIdentity file,
                                std::string_view bytes) {
  const std::string journal = JournalName(name, file);
  const std::optional<std::string> text = ReadJournal(dirFd, journal);
  if (!text) return JournalFound::kNone;
  const std::optional<JournalRecord> record = ParseJournal(*text);
  if (record && JudgeJournal(*record, file, bytes) == JournalVerdict::kRollBack) {
    if (const int error = RollBack(fd, *record); error != 0) {
      errno = error;
      return JournalFound::kFailed;  // the journal stays, with the old bytes
    }
    RetireJournal(dirFd, journal);
    return JournalFound::kRolledBack;
  }
  RetireJournal(dirFd, journal);
  return JournalFound::kNone;
}

bool TornByJournal(int dirFd, const std::string& name, FileIdentity file,
                   std::string_view bytes) {
  const std::optional<std::string> text = ReadJournal(dirFd, JournalName(name, file));
  if (!text) return false;
  const std::optional<JournalRecord> record = ParseJournal(*text);
  return record && JudgeJournal(*record, file, bytes) == JournalVerdict::kRollBack;
}
