// The undo journal's record of one edit in place, and what it means for the
// file it names: pure functions, no system call. The record holds the bytes
// the edit overwrites (from its offset to the old end), so that the file can
// be put back exactly as it was, and the bytes it inserts, so that the new
// file is known byte for byte too; the file's identity and a checksum of the
// bytes it keeps tell whether the record still applies to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Which file a record belongs to: its device, inode and birth time. The
/// inode and the birth time tell it: the device number is the mount's, not
/// the disk's, and changes when the disk is mounted again after a crash; an
/// inode number freed is soon given to a new file, born later. The birth
/// time is 0 where the file system keeps none.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  std::int64_t birthSeconds = 0;
  std::uint32_t birthNanoseconds = 0;
  bool SameFile(const FileIdentity& other) const {
    return inode == other.inode && birthSeconds == other.birthSeconds &&
           birthNanoseconds == other.birthNanoseconds;
  }
};

struct JournalRecord {
  FileIdentity file;
  std::uint64_t at;       // where the edit's bytes begin
  std::uint64_t oldSize;  // the size before the edit
  std::uint64_t newSize;  // the size after it
  std::uint64_t removed;  // how many old bytes from `at` the inserted ones replace
  std::uint64_t kept;     // JournalChecksum of all the bytes before `at`
  std::uint64_t before;   // JournalChecksum of the kept window before `at` (see below)
  // The old bytes from `at` to `oldSize`, and the bytes inserted at `at`:
  // views into the old file's bytes and the edit (RecordEdit) or the
  // journal's (ParseJournal), which must outlive them, so that a large
  // file's edit holds no second copy of them. The new file is the old one
  // with `removed` bytes from `at` replaced by `inserted`.
  std::string_view oldBytes;
  std::string_view inserted;
};

/// A 64-bit checksum of `first` and `second` joined, without joining them:
/// catches torn and mixed-up pages, not malice.
std::uint64_t JournalChecksum(std::string_view first, std::string_view second = {});

/// The kept bytes that `before` covers: the last 4 KiB before `at` (all of
/// them when fewer), which another program's rewrite of the file changes.
std::string_view KeptWindow(std::string_view file, std::size_t at);
/// Where that window begins in a file of at least `at` bytes.
std::size_t KeptWindowStart(std::size_t at);

/// The record of an edit that keeps the bytes of `old` before `at` and
/// writes `inserted`, then `rest`, from there to the end; `rest` is the end
/// of `old` that the edit keeps.
JournalRecord RecordEdit(FileIdentity file, std::string_view old, std::size_t at,
                         std::string_view inserted, std::string_view rest = {});

/// The first bytes of the journal file of `record`: a header with its own
/// checksum. The record's old bytes, then its inserted ones, follow it, to
/// the journal's end.
std::string JournalHeader(const JournalRecord& record);
/// The whole journal file of `record`.
std::string JournalBytes(const JournalRecord& record);

/// Bytes that, written over a journal's first ones, retire its record:
/// writing them changes neither the journal's size nor its blocks, which
/// spares the next record's sync the file system's own journal.
std::string_view NoRecord();
/// Whether `journal` holds no record: empty, or retired by NoRecord().
bool HoldsNoRecord(std::string_view journal);

/// The record in `journal`, or nothing when it is not a whole, intact
/// journal (a write of it cut short, another file). Its old and inserted
/// bytes are views into `journal`.
std::optional<JournalRecord> ParseJournal(std::string_view journal);

enum class JournalVerdict {
  kOtherFile,   // the record names another file, or an earlier one: it is stale
  kRewritten,   // the file changed since the edit was cut short: leave it as it is
  kUntouched,   // the file still holds its old bytes: nothing to undo
  kComplete,    // the edit was made whole: nothing to undo
  kRollBack,    // the file is a torn state of the edit: put the old bytes back
};

/// What `record` means for the file `identity` whose bytes are `file`. Torn
/// means exactly what a crash during the edit leaves: a size from the old to
/// the new, the bytes before `at` kept, and every byte from `at` the old
/// file's or the new file's at that place.
JournalVerdict JudgeJournal(const JournalRecord& record, FileIdentity identity,
                            std::string_view file);

/// `file` with the record's old bytes put back: what a rollback writes.
std::string RolledBack(const JournalRecord& record, std::string_view file);
