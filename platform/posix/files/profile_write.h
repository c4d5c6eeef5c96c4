// Writing one value into a profile file: the protocol every writer follows,
// in this order, and what each failure does. Each step that fails returns
// its WriteError (write_error.h) and the file keeps its old bytes.
//
//   1. Open the file's folder and lock it (profile_lock.h), which covers
//      creating the file, replacing it and the temporary beside it. A
//      folder this process may search but not read is opened for the *at()
//      calls only and not locked: only an edit in place is made there.
//        missing folder: kOpenFolder, ENOENT; a rival past our patience:
//        kLock, kLockHeld.
//   2. Remove what a killed write left beside the file (file_landing.h).
//   3. Look the name up, links not followed.
//        missing: plan the new text and create the file (LandNewFile); a
//        file that appeared meanwhile (EEXIST) sends the writer back to 3.
//        a folder: kOpen, EISDIR; anything else but a regular file: kOpen,
//        kNotRegularFile; no write permission bit, even for root: kOpen,
//        kReadOnly; larger than the machine's memory: kRead,
//        kLargerThanMemory.
//   4. Open it read-write, without blocking and without following a link
//      that took its place meanwhile; gone again: back to 3.
//   5. Lock the file, which covers writers that reach it through another
//      folder (a hard link in a second Wine prefix). Where a file system
//      gives each name of one file a lock of its own, its root folder is
//      locked before the folder and the file: those are let go, the root
//      locked, the folder locked again (a folder that is the root is not
//      locked twice), and the writer goes back to 3. A rival past our
//      patience: kLock, kLockHeld.
//   6. Re-identify: the name must still lead to the file now locked, which
//      a rival may have replaced before the lock; if not, back to 3. A file
//      the file system marks read-only for DOS: kOpen, kDosReadOnly.
//   7. Read it and plan the edit (ini_text.h). A file whose size or times
//      changed during the read (a program that takes no lock rewrote it)
//      is read again from 3: kChangedMeanwhile. A value already there is
//      only made durable (MakeDurable): an earlier write may have left it
//      in memory.
//   8. Land the edit (LandEdit): replaced by a synced copy, or edited in
//      place after reserving its growth; synced before success, restored
//      and synced again after a failure. The ending signals wait meanwhile.
// The writer goes back to 3 ten times, and then for as long as it would
// wait for a lock: a writer that can lock only the file finds a new file in
// its place each time a replacing writer it waited for is done. Then the
// last attempt's reason, which names what made it void
// (CallsForAnotherAttempt of write_error.h).
// A run's writes may share one WriteSession: the first takes steps 1 and 2
// and the locks of 5, and the next ones of that run keep them, as long as
// the folder's path and the file's name still lead to what is held (3 and 6
// are made each time), and look for journals only in a file they have not
// looked at yet. Nothing that takes the locks can change the folder or the
// file meanwhile; a program that takes none is met by 7 and 8 as before.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/files/file_io.h"
#include "platform/posix/files/file_landing.h"
#include "platform/posix/files/write_error.h"

/// A profile file, open and locked for writing, as it was once locked.
struct LockedFile {
  FileDescriptor fd;
  struct stat info;
  std::optional<std::uint32_t> dos;  // its DOS attributes, where they can be told
  bool dosNever = false;  // its file system keeps none (DosAttributes)
  /// Whether a second name of it leads to the same lock (NamesShareOneLock),
  /// once asked: the file system it is on stays the same while it is open.
  std::optional<bool> namesShareOneLock;
  /// Whether its undo journals were dealt with since it was locked: only a
  /// writer that holds its lock makes one, and a copy this run made and
  /// locked before naming it has none.
  bool journalsDone = false;
};

/// What the writes of one run to one file keep from one write to the next:
/// the file's folder, open and locked, its leftovers removed; the file
/// system's root, where it had to be locked; and the file the name led to
/// after the last write (edited in place, or the copy that replaced it),
/// open and locked.
/// Held until Release(): a write to another file, a failed write and the
/// commit (FlushProfile) release it first, so that no lock outlasts a run
/// that stops writing, as the one that waits for a user's answer does.
struct WriteSession {
  std::string file;  // the Unix path it holds the folder of; empty: none
  /// The process that took the locks: a child forked meanwhile shares them
  /// with its parent, and so holds none of its own.
  pid_t owner = 0;
  FileDescriptor dir, root;
  dev_t dirDevice = 0;  // `dir`'s, as it was locked, for the folder's path
  ino_t dirInode = 0;   // to be compared with

  Folder folder{};
  LockedFile held;  // invalid fd: none

  void Release() { *this = WriteSession(); }
};

/// Writes `key`=`value` into `section` of the file at the Unix path `file`
/// (links already followed), creating the file where it is missing; sets
/// `*created` when it was. With a `session`, keeps its folder, locks and
/// file for the next write of the run, or releases them when this one
/// fails.
WriteError WriteProfileValue(const std::string& file, const char* section, const char* key,
                             const char* value, bool* created, WriteSession* session = nullptr);

/// A value that a write of this process set, for the commit to find again.
struct WrittenValue {
  std::string section, key, value;
};

/// Syncs the bytes of the profile file `file` and confirms that it gives
/// each of `written` as the profile reader reads it (ValueAsRead of
/// ini_text.h); every write has already synced its bytes and the folder, so
/// the sync finds little, but it is the last call of a run, and shows a disk
/// that failed after the last write; the reading shows a program that takes
/// no lock and rewrote the file from an older copy: kUndoneMeanwhile. Where
/// no regular file stands, there is nothing to commit. The run's `session`,
/// if any, is released first.
WriteError FlushProfile(const std::string& file, const std::vector<WrittenValue>& written,
                        WriteSession* session = nullptr);
