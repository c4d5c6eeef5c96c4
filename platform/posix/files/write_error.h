// Why a profile write did not land: the step that failed and its reason, an
// errno value or a refusal of this service's own, and whether the file may
// be left damaged. Every step of the write returns one; as with
// std::error_code, it is false when the step succeeded.
#pragma once

#include <string>
#include <system_error>

enum class WriteStep {
  kOpenFolder,  // opening or locking the folder
  kLock,        // locking the file
  kLookUp,      // finding what the name leads to
  kOpen,        // opening the file for writing
  kRead,
  kCreate,      // a missing file: the new one, its name
  kReserve,     // room for what an edit in place adds
  kWrite,
  kSync,        // the file's bytes to the disk
  kReplace,     // the synced copy renamed over the file
  kSyncFolder,  // the new name to the disk
  kConfirm,     // the commit: the run's values found in the file again
  kRemove,      // an undo journal retired or kept aside
};

/// Refusals that no system call makes.
enum class WriteRefusal {
  kNotRegularFile = 1,
  kReadOnly,           // no write permission bit: refused even to root
  kDosReadOnly,        // the file system keeps the DOS read-only attribute, set
  kLockHeld,           // a rival held the lock past our patience
  kNameChanged,        // a rival put another file in the name's place
  kLargerThanMemory,
  kChangedMeanwhile,      // a program that takes no lock changed it between read and edit
  kOverwrittenMeanwhile,  // such a program rewrote it while the edit was written
  kCreatedMeanwhile,      // a rival created the missing file before this write could
  kLocksRetaken,          // the file system's root had to be locked first: start again
  kLostToRival,           // such a program wrote into the file as the copy replaced it
  kUndoneMeanwhile,       // such a program changed a value of this run after it was written
  kJournalPlayedBack,     // a torn edit was undone first: the file is to be read again
  kLinkNotFollowed,       // another user's link in a shared folder (file_io.h, FollowLinks)
  kPendingNameTaken,      // what cannot be removed holds the names a temporary file takes
};

const std::error_category& WriteRefusalCategory();
std::error_code make_error_code(WriteRefusal refusal);
template <>
struct std::is_error_code_enum<WriteRefusal> : std::true_type {};

/// The errno value `error` as an error code.
inline std::error_code ErrnoCode(int error) { return {error, std::generic_category()}; }

struct WriteError {
  WriteStep step = WriteStep::kOpen;
  std::error_code reason;  // none: the step succeeded
  /// The old bytes could not all be put back after a failure: the file may
  /// hold neither the old text nor the new.
  bool damaged = false;
  /// The new bytes are in place, synced: what failed is a check made after
  /// them (where the name leads, reading them back), not the write.
  bool landed = false;
  /// Where the old bytes are kept (the undo journal) when damaged, if anywhere.
  std::string kept{};
  /// What the reason alone does not say, said in its place: the link not
  /// followed and whose it is, say.
  std::string note{};
  /// The file the step failed on where it is not the profile file (its undo
  /// journal); empty for the profile file.
  std::string file{};

  explicit operator bool() const { return static_cast<bool>(reason); }
};

inline WriteError Failed(WriteStep step, std::error_code reason) { return {step, reason}; }
inline WriteError Failed(WriteStep step, int error) { return {step, ErrnoCode(error)}; }

/// `error`, after which putting the file's old bytes back came to
/// `restored`: where it did not, the file may be damaged.
inline WriteError AfterRestore(WriteError error, bool restored) {
  error.damaged = !restored;
  return error;
}

/// `error` of a check made once the write had landed.
inline WriteError AfterLanding(WriteError error) {
  error.landed = static_cast<bool>(error);
  return error;
}

/// Whether `error` asks the writer to make its attempt again, on the file
/// the name leads to now: each reason names what made the attempt void.
bool CallsForAnotherAttempt(const WriteError& error);

/// Whether `error` says that this folder or file system refuses a step of
/// the replace (permissions, flags, a mount, space for the second copy),
/// not that the disk fails: the edit in place may still succeed.
bool RefusedHere(std::error_code error);

/// What the Linux user reads of `error` for the file `path` (or the file
/// `error.file` names): the step, the reason and, where one is obvious, the
/// remedy, as in
/// "cannot write /x/kelto.ini: Permission denied (the file belongs to root;
/// ask its owner, or run as that user)".
std::string DescribeWriteError(const WriteError& error, const std::string& path);
