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
#pragma once

#include <string>
#include <vector>

#include "platform/posix/files/write_error.h"

/// Writes `key`=`value` into `section` of the file at the Unix path `file`
/// (links already followed), creating the file where it is missing; sets
/// `*created` when it was.
WriteError WriteProfileValue(const std::string& file, const char* section, const char* key,
                             const char* value, bool* created);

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
/// no regular file stands, there is nothing to commit.
WriteError FlushProfile(const std::string& file, const std::vector<WrittenValue>& written);
