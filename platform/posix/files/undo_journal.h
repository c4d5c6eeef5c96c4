// The undo journal of an edit in place (journal_record.h holds its format):
// the old bytes the edit overwrites are durable in a journal file before
// the first byte changes, and the journal goes once the edit is synced. A
// write or a reader that finds a journal still there for its file knows the
// edit may be torn; the write puts the old bytes back first.
#pragma once

#include <string>
#include <string_view>

#include "platform/posix/files/journal_record.h"

/// The journal of the file `name` with identity `file`, in the journal
/// folder: hidden, and named by the inode, so that the file finds it
/// whatever its device number is after a crash.
std::string JournalName(const std::string& name, FileIdentity file);

/// Makes `record` durable as the journal `name` in the folder `dirFd`: the
/// file and its name synced. Returns 0 or an errno value, with no journal
/// left.
int KeepJournal(int dirFd, const std::string& name, const JournalRecord& record);

/// Removes the journal `name` of an edit that has landed or been undone. No
/// sync: a journal that comes back after a crash finds its edit complete.
void RetireJournal(int dirFd, const std::string& name);

/// Puts the old bytes of `record` back into `fd` and syncs it. Returns 0 or
/// an errno value; a failed write cuts and pads nothing.
int RollBack(int fd, const JournalRecord& record);

/// What a journal in the folder `dirFd` says about the file `name` open as
/// `fd`, whose bytes are `bytes`.
enum class JournalFound {
  kNone,        // no journal of this file, or one that is retired now
  kRolledBack,  // the file held a torn edit and has its old bytes again
  kFailed,      // a torn edit could not be undone: errno says why
};

/// Under the file's lock, before the file is changed: finds the journal of
/// the file, open as `fd` with identity `file`, puts its old bytes back when
/// the file holds a torn edit, and retires it. A journal that is not whole
/// (its own write cut short, so no byte of the file had changed), stale, or
/// outdone by another program's rewrite is retired as it stands.
JournalFound RecoverFromJournal(int dirFd, const std::string& name, int fd, FileIdentity file,
                                std::string_view bytes);

/// For a reader that takes no lock: whether the folder `dirFd` holds a
/// journal by which the file `name` with identity `file` and bytes `bytes`
/// is torn.
bool TornByJournal(int dirFd, const std::string& name, FileIdentity file,
                   std::string_view bytes);
