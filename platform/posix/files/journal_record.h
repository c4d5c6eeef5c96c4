// The undo journal's record of one edit in place, and what it means for the
// file it names: pure functions, no system call. The record holds the bytes
// the edit overwrites (from its offset to the old end), so that the file can
// be put back exactly as it was; the file's identity and checksums of its
// bytes before and after tell whether the record still applies to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Which file a record belongs to: its device and inode. Only the inode
/// tells it: the device number is the mount's, not the disk's, and changes
/// when the disk is mounted again after a crash.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  bool SameFile(const FileIdentity& other) const { return inode == other.inode; }
};

struct JournalRecord {
  FileIdentity file;
  std::uint64_t at;       // where the edit's bytes begin
  std::uint64_t oldSize;  // the size before the edit
  std::uint64_t newSize;  // the size after it
  std::uint64_t before;   // JournalChecksum of the kept bytes before `at` (see below)
  std::uint64_t after;    // JournalChecksum of the edited bytes from `at`
  // The old bytes from `at` to `oldSize`: a view into the old file's bytes
  // (RecordEdit) or the journal's (ParseJournal), which must outlive it, so
  // that a large file's edit holds no second copy of them.
  std::string_view oldBytes;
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
/// writes `inserted`, then `rest`, from there to the end.
JournalRecord RecordEdit(FileIdentity file, std::string_view old, std::size_t at,
                         std::string_view inserted, std::string_view rest = {});

/// The first bytes of the journal file of `record`: a header with its own
/// checksum. The record's old bytes follow it, to the journal's end.
std::string JournalHeader(const JournalRecord& record);

/// The record in `journal`, or nothing when it is not a whole, intact
/// journal (a write of it cut short, another file). Its old bytes are a
/// view into `journal`.
std::optional<JournalRecord> ParseJournal(std::string_view journal);

enum class JournalVerdict {
  kOtherFile,   // the record names another file: it is stale
  kRewritten,   // another program rewrote the file since: leave it as it is
  kUntouched,   // the file still holds its old bytes: nothing to undo
  kComplete,    // the edit was made whole: nothing to undo
  kRollBack,    // the file is between the two: put the old bytes back
};

/// What `record` means for the file `identity` whose bytes are `file`.
JournalVerdict JudgeJournal(const JournalRecord& record, FileIdentity identity,
                            std::string_view file);

/// `file` with the record's old bytes put back: what a rollback writes.
std::string RolledBack(const JournalRecord& record, std::string_view file);
