// How one profile write reaches the disk. Every function here that lands a
// write returns 0 once the new bytes, their metadata and the file's name are
// on stable storage, or the errno value of the failure, with the file's
// bytes as they were before (restored and synced again where a step had
// already changed them).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "ini/ini_text.h"

/// The folder a profile file lies in, open for the *at() calls.
struct Folder {
  int fd;
  /// False when this process may search the folder but not read it: it can
  /// then be neither locked nor synced, and only an edit in place is made.
  bool readable;
  /// Where an edit in place keeps its undo journal (undo_journal.h), open;
  /// -1 when no folder can take one.
  int journal = -1;
  std::string journalPath;  // that folder, for messages
  /// The name a temporary may take there (RemoveLeftovers), or none.
  std::string pending;
};

/// The answer of LandEdit and LandNewFile when a program that takes no lock
/// changed the file between its read and the edit in place (nothing was
/// written over the change), or when, once the write has landed, the name
/// leads to another file (a bind mount or a rename over it meanwhile): read
/// the file the name leads to again and plan anew.
constexpr int kChangedMeanwhile = -2;
/// LandEdit's answer when such a program rewrote the file while the edit
/// was written over it: the file holds the edit's bytes over part of what
/// that program wrote.
constexpr int kOverwrittenMeanwhile = -3;

/// The name a write's temporary file takes beside `name` before it is put in
/// place (a dot, the name and ".pending"). Only a process killed at that
/// moment leaves it; the next write to `name` removes it.
std::string PendingName(const std::string& name);

/// Removes what a killed write to `name` (the file `file`) may have left in
/// `folder`, and sets `folder->pending` to the name its temporary may take:
/// PendingName(name), or a spare beside it where something that cannot be
/// removed is in the way, which one line on stderr names; none where both
/// are taken. To be called under the folder's lock.
void RemoveLeftovers(Folder* folder, const std::string& name, const std::string& file);

/// Creates the file `name` in `folder` holding `bytes`. It is created as
/// open() creates files there (umask, default ACL), but always readable and
/// writable by its owner, and appears only complete. Fails with EEXIST,
/// leaving it alone, when a file of that name appeared meanwhile.
int LandNewFile(const Folder& folder, const std::string& name, std::string_view bytes);

/// Applies `edit` to the regular file `name` in `folder`, open read-write as
/// `fd` with status `info`, whose bytes are `old`.
///
/// The file is replaced atomically (a complete, synced copy renamed over
/// it) where that can succeed and the copy can be the old file in every
/// respect: one link, not a mount point, a folder that allows renaming over
/// it and has room for the copy, an owner and group this process can give
/// the copy, an ACL, extended attributes and inode flags it takes, and no
/// DOS attribute but the archive bit.
/// Otherwise it is edited in place, as Windows edits it: the growth is
/// reserved first without changing the size, so that a full disk fails
/// before any byte changes; the old bytes from the first changed one are
/// made durable in the undo journal of `folder.journal`; the new bytes are
/// written in one call, the file is cut to size and synced, and the journal
/// retired. Where no journal can be kept, the edit is made without one and
/// one line on stderr says that a crash could damage the file. Afterwards
/// the file must hold what the edit wrote: kChangedMeanwhile otherwise, as
/// when it changed before the edit began, where the file is that program's
/// again (it had cut the file short of the edit, which is cut back), and
/// kOverwrittenMeanwhile where it is not.
int LandEdit(const Folder& folder, const std::string& name, int fd, const struct stat& info,
             std::string_view old, const ProfileEdit& edit);

/// Makes the bytes of `fd` durable, for a write that finds its value already
/// there: an earlier write may have left them only in memory.
int MakeDurable(int fd);
