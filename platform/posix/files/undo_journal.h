// The undo journal of an edit in place (journal_record.h holds its format):
// the old bytes the edit overwrites are durable in a journal file before
// the first byte changes, and the record is retired once the edit is
// synced. A write or a reader that finds a record still there for its file
// knows the edit may be torn; the write puts the old bytes back first.
//
// One journal file serves a run: created, and its name synced, on the
// run's first edit in place of the file; each edit writes its record over
// it and syncs it, and empties it once the edit landed (an empty journal is
// no journal); the run's end removes it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/files/file_io.h"
#include "platform/posix/files/journal_record.h"
#include "platform/posix/files/write_error.h"

/// A folder that may hold journals, open, and its path for messages.
struct JournalFolder {
  FileDescriptor fd;
  std::string path;
};

/// The folders for the journals of the profile file at `file` (links
/// followed), in the order a journal is made and looked for: the user's own
/// ($XDG_STATE_HOME/plotter-setup, else ~/.local/state/plotter-setup, made
/// 0700 with missing parents, used only when the user's alone), then the
/// Wine prefix's folder, then the file's folder; those that can be opened.
/// A reader, which changes nothing, does not `make` the user's folder.
/// A folder that cannot be looked into (a disk error; not one that is
/// missing or refused) sets `*error`, naming it: it may hold the journal.
std::vector<JournalFolder> OpenJournalFolders(const std::string& file, bool make,
                                              WriteError* error);

/// The identity of the file open as `fd` with status `info`, with its
/// birth time where the file system keeps one.
FileIdentity IdentityOf(int fd, const struct stat& info);

/// The journal of the file `name` with identity `file`: hidden, and named
/// by the inode and birth time, so that every name of the file finds it
/// whatever its device number is after a crash, and a later file given the
/// same inode number does not.
std::string JournalName(const std::string& name, FileIdentity file);

/// Makes `record`, of an edit of the file `name`, durable in this run's
/// journal of it, in the first of `folders` that takes one, and sets
/// `*path` to it. Where every folder refuses a journal (permissions, a
/// read-only or full file system), the refusal, with `*path` empty; any
/// other failure names the journal, which is then removed.
WriteError KeepRecord(const std::vector<JournalFolder>& folders, const std::string& name,
                      const JournalRecord& record, std::string* path);

/// After the edit of the record kept last landed and was synced, or was
/// undone: retires the record (NoRecord() of journal_record.h). No sync: a
/// record that comes back after a crash finds its edit complete, or
/// untouched.
void RetireRecord();

/// The end of the run, its commit or a failure: removes this run's journal,
/// unless it holds a record whose edit could not be undone, which the next
/// write needs. A journal that cannot be removed is empty, and said on
/// stderr. Also made when the process exits.
void EndRunJournal();

/// Puts the old bytes of `record` back into `fd` and syncs it. Returns 0 or
/// an errno value; a failed write cuts and pads nothing.
int RollBack(int fd, const JournalRecord& record);

/// Under the file's lock, before the file is changed: finds the journals of
/// the file `name`, open as `fd` with identity `file` and bytes `bytes`, in
/// `folders`. Where the file is a torn state of a journal's edit, puts its
/// old bytes back, retires the journal and sets `*rolledBack`. Retires one
/// that is empty, not whole (its own write cut short, so no byte of the file
/// had changed), another file's, or whose edit is untouched or complete.
/// Keeps aside, and says on stderr, one whose file changed since its edit
/// was cut short. Fails naming the journal that cannot be read or retired,
/// or is no regular file of a journal's size; a failed rollback is damage,
/// with `kept` naming the journal.
WriteError RecoverFromJournals(const std::vector<JournalFolder>& folders, const std::string& name,
                               int fd, FileIdentity file, std::string_view bytes,
                               bool* rolledBack);

/// What a reader that takes no lock finds in `folders` for the file `name`
/// with identity `file` and bytes `bytes`: the journal by which it is torn,
/// or one that cannot be read (`problem` saying why), or neither.
struct JournalLook {
  std::string journal;  // empty: no journal says the file is torn
  std::string problem;  // why `journal` cannot be read, if it cannot
};
JournalLook LookForTear(const std::vector<JournalFolder>& folders, const std::string& name,
                        FileIdentity file, std::string_view bytes);
