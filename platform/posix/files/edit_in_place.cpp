// Implements edit_in_place.h over the system calls of system_calls.h.
#include "platform/posix/files/edit_in_place.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/posix/files/file_io.h"
#include "platform/posix/files/file_system_features.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/undo_journal.h"

namespace {

/// Whether the file-size limit lets the file grow to `size`.
bool WithinSizeLimit(std::size_t size) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         size <= limit.rlim_cur;
}

/// Whether growing the file `fd` from `oldSize` to `newSize` bytes stays
/// inside the sector that holds its last byte (512 bytes: no file system
/// allocates less), and that byte is data on the disk, not a hole: the
/// growth then lands in a block the file has, which a reservation would
/// not change. Where that cannot be told, it is not so.
bool GrowsInsideItsLastBlock(int fd, std::size_t oldSize, std::size_t newSize) {
#ifdef SEEK_DATA
  constexpr std::size_t kSector = 512;
  if (oldSize == 0 || (oldSize - 1) / kSector != (newSize - 1) / kSector) return false;
  const auto last = static_cast<off_t>(oldSize - 1);
  return sys::Lseek(fd, last, SEEK_DATA) == last;
#else
  (void)fd, (void)oldSize, (void)newSize;
  return false;
#endif
}

/// Whether the file `fd` still has the size, and the times of last change,
/// of `info`: a program that takes no lock would have changed them. A file
/// whose status cannot be read is an error of its own, not another
/// program's doing.
WriteError Unchanged(int fd, const struct stat& info, off_t size) {
  struct stat now;
  if (sys::Fstat(fd, &now) != 0) return Failed(WriteStep::kLookUp, errno);
  const bool same = now.st_size == size && SameTime(now.st_mtim, info.st_mtim) &&
                    SameTime(now.st_ctim, info.st_ctim);
  return same ? WriteError() : Failed(WriteStep::kWrite, WriteRefusal::kChangedMeanwhile);
}

/// The bytes of `fd` from `from` to `to`, as far as it has them; a read
/// that fails sets `*error`.
std::string ReadRange(int fd, std::size_t from, std::size_t to, int* error = nullptr) {
  std::string bytes(to - from, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = sys::Pread(fd, &bytes[done], bytes.size() - done,
                                   static_cast<off_t>(from + done));
    if (got < 0 && error) *error = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

/// Whether the file `fd` holds `first`, then `second`, from `offset`. It
/// reads a piece at a time, so that checking a large file's edit costs no
/// second copy of it in memory. A read that fails sets `*error`.
bool FileHolds(int fd, std::size_t offset, std::string_view first, std::string_view second,
               int* error) {
  constexpr std::size_t kPiece = 1 << 16;
  std::string piece(std::min(kPiece, first.size() + second.size()), '\0');
  while (!first.empty() || !second.empty()) {
    const std::size_t wanted = std::min(piece.size(), first.size() + second.size());
    const ssize_t got = sys::Pread(fd, piece.data(), wanted, static_cast<off_t>(offset));
    if (got < 0) *error = errno;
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
/// `rest`, from `at`. A status or read that fails sets `*error` instead:
/// the edit is then neither confirmed nor known to be overwritten.
bool HoldsEdit(int fd, const JournalRecord& record, std::string_view inserted,
               std::string_view rest, int* error) {
  struct stat now;
  if (sys::Fstat(fd, &now) != 0) {
    *error = errno;
    return false;
  }
  if (static_cast<std::uint64_t>(now.st_size) != record.newSize) return false;
  const std::size_t at = static_cast<std::size_t>(record.at);
  const std::string kept = ReadRange(fd, KeptWindowStart(at), at, error);
  return *error == 0 && JournalChecksum(kept) == record.before &&
         FileHolds(fd, at, inserted, rest, error);
}

/// After another program rewrote the file shorter than `at` just before the
/// edit's write, which then left NUL bytes from its end to `at`: cuts the
/// file back to that end, which gives back that program's file whole.
/// Returns whether it did. Profile text holds no run of NULs ending where
/// the edit began, but such a hole does. The text ends on a whole code
/// unit, whose last byte may be NUL ("\n" is 0A 00 in UTF-16LE): the cut
/// keeps that byte.
bool CutHoleBeforeEdit(int fd, std::size_t at) {
  const std::string before = ReadRange(fd, 0, at);
  if (before.size() != at) return false;
  std::size_t end = at;
  while (end > 0 && before[end - 1] == '\0') --end;
  const std::size_t unit = CodeUnitWidth(before);
  end = (end + unit - 1) / unit * unit;
  if (end == at) return false;
  return sys::Ftruncate(fd, static_cast<off_t>(end)) == 0 && sys::Fdatasync(fd) == 0;
}

}  // namespace

WriteError EditInPlace(const Folder& folder, const std::string& name, int fd,
                       const struct stat& info, std::string_view old, const ProfileEdit& edit) {
  WriteError changed = Failed(WriteStep::kWrite, WriteRefusal::kChangedMeanwhile);
  const std::size_t newSize = EditedSize(old, edit);
  const off_t oldEnd = static_cast<off_t>(old.size());
  if (const WriteError moved = Unchanged(fd, info, oldEnd)) return moved;
  struct stat reserved = info;
  if (newSize > old.size()) {
    if (!WithinSizeLimit(newSize)) return Failed(WriteStep::kReserve, EFBIG);
    if (!GrowsInsideItsLastBlock(fd, old.size(), newSize)) {
      const int refused = ReserveKeepingSize(fd, oldEnd, static_cast<off_t>(newSize) - oldEnd);
      if (refused != 0) return Failed(WriteStep::kReserve, refused);  // no byte has changed
      if (sys::Fstat(fd, &reserved) != 0) return Failed(WriteStep::kReserve, errno);
    }
  }
  const std::string_view rest = TextAfterEdit(old, edit);
  const JournalRecord record = RecordEdit(IdentityOf(fd, info), old, edit.at, edit.inserted, rest);
  std::string journal;
  const WriteError unkept = folder.journals
                                ? KeepRecord(*folder.journals, name, record, &journal)
                                : Failed(WriteStep::kWrite, ENOENT);
  // Folders that all refuse the journal leave the edit as Windows makes it;
  // a disk that fails it would fail the edit too.
  if (unkept && journal.empty() && unkept.file.empty()) {
    if (FirstNoticeOf("no undo journal for " + name)) {
      std::fprintf(stderr,
                   "plotter-setup: cannot keep an undo journal for %s (%s): it is edited in place "
                   "without one, and a crash during the edit could damage it\n",
                   name.c_str(), unkept.reason.message().c_str());
    }
  } else if (unkept) {
    return unkept;
  }
  // Every way out of the edit below that leaves the old bytes or the new
  // ones whole empties the journal; one that fails removes it too.
  const auto retire = [&](bool landed) {
    if (journal.empty()) return;
    RetireRecord();
    if (!landed) EndRunJournal();
  };
  // The journal took a moment: a program that takes no lock may have
  // written since the file was read.
  if (const WriteError moved = Unchanged(fd, reserved, oldEnd)) {
    retire(false);
    return moved;
  }
  WriteError error;
  if (const std::error_code unwritten =
          WritePartsAt(fd, {edit.inserted, rest}, static_cast<off_t>(edit.at))) {
    error = Failed(WriteStep::kWrite, unwritten);
  } else if (newSize < old.size() && sys::Ftruncate(fd, static_cast<off_t>(newSize)) != 0) {
    error = Failed(WriteStep::kWrite, errno);
  } else if (sys::Fdatasync(fd) != 0) {
    error = Failed(WriteStep::kSync, errno);
  } else if (int unread = 0; !HoldsEdit(fd, record, edit.inserted, rest, &unread)) {
    // The edit is synced, so the journal has done its work; a read that
    // fails leaves the edit unconfirmed, never blamed on another program.
    // Another program that rewrote the file while the edit was written
    // leaves the journal's old bytes not its bytes, so they stay out of it.
    retire(false);
    if (unread != 0) return AfterLanding(Failed(WriteStep::kRead, unread));
    if (CutHoleBeforeEdit(fd, edit.at)) return changed;
    return Failed(WriteStep::kWrite, WriteRefusal::kOverwrittenMeanwhile);
  } else {
    retire(true);
    return {};
  }
  // Put back from the record, which never cuts or pads the file over bytes
  // not put back; the journal keeps them where that fails.
  const bool restored = RollBack(fd, record) == 0;
  if (restored) {
    retire(false);
  } else if (!journal.empty()) {
    EndRunJournal();  // which leaves the record for the next write
    error.kept = journal;
  }
  return AfterRestore(error, restored);
}
