// How one profile write reaches the disk, the landing step of the protocol
// in profile_write.h. A function here that lands a write succeeds once the
// new bytes, their metadata and the file's name are on stable storage;
// otherwise it returns the failing step with the file's bytes as they were
// before (restored and synced again where a step had already changed them,
// or else marked damaged).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_text.h"
#include "platform/posix/files/file_io.h"
#include "platform/posix/files/undo_journal.h"
#include "platform/posix/files/write_error.h"

/// The folder a profile file lies in, open for the *at() calls.
struct Folder {
  int fd;
  /// False when this process may search the folder but not read it: it can
  /// then be neither locked nor synced, and only an edit in place is made.
  bool readable;
  /// Where an edit in place keeps its undo journal (undo_journal.h), in
  /// the order tried; none may take one.
  const std::vector<JournalFolder>* journals = nullptr;
  /// The name a temporary may take there (RemoveLeftovers), or none.
  std::string pending;
  /// The inode of the copy a replace last gave a file's name here, 0 for
  /// none: that name is no mount point. Should one be mounted there after
  /// that, the next rename is refused, and the file edited in place.
  ino_t placed = 0;
};

/// What LandEdit() leaves a writer that keeps the file it writes.
struct LandedFile {
  bool known = false;  // whether `named` was taken
  struct stat named;   // what the name leads to once the write has landed
  /// Where the file was replaced: the copy that took its name, open
  /// read-write and locked as LockForWriting() of profile_lock.h locks;
  /// none where it could not be locked.
  FileDescriptor copy;
};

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
/// writable by its owner, and appears only complete. Fails with EEXIST in
/// the step kCreate, leaving it alone, when a file of that name appeared
/// meanwhile; with kPendingNameTaken where its temporary would need a name
/// (no unnamed files here) and something else holds it, or none is free.
WriteError LandNewFile(const Folder& folder, const std::string& name, std::string_view bytes);

/// Applies `edit` to the regular file `name` in `folder`, open read-write as
/// `fd` with status `info` and the DOS attributes `dos` (as DosAttributes()
/// of file_system_features.h gave them for `fd`), whose bytes are `old`.
///
/// The file is replaced atomically (a complete, synced copy renamed over
/// it, then the folder synced) where that can succeed and the copy can be
/// the old file in every respect: one link, not a mount point, a folder that
/// allows renaming over it and has room for the copy, an owner and group
/// this process can give the copy, an ACL, extended attributes and inode
/// flags it takes, and no DOS attribute but the archive bit.
/// Otherwise it is edited in place, as Windows edits it: the growth is
/// reserved first without changing the size, so that a full disk fails
/// before any byte changes; the old bytes from the first changed one are
/// made durable in the undo journal of `folder.journals`; the new bytes are
/// written in one call, the file is cut to size and synced, and the journal
/// retired. Where no journal can be kept, the edit is made without one and
/// one line on stderr says that a crash could damage the file. Old bytes
/// that cannot be put back after a failure stay in the journal (`kept`).
/// A program that takes no lock and changes the file between its read and
/// the edit gets kChangedMeanwhile (nothing written over its change; where
/// it had cut the file short of the edit, the edit's write is cut back
/// off); one that rewrites it while the edit is written gets
/// kOverwrittenMeanwhile.
/// Once a write has landed, the name must lead to the file written (a bind
/// mount or a rename over it may have taken its place): kNameChanged
/// otherwise, for the writer to write again into the file it leads to.
/// With `landed`, says what the name leads to then, and keeps the copy
/// where the file was replaced.
WriteError LandEdit(const Folder& folder, const std::string& name, int fd,
                    const struct stat& info, std::optional<std::uint32_t> dos,
                    std::string_view old, const ProfileEdit& edit,
                    LandedFile* landed = nullptr);

/// Makes the bytes of `fd` durable, for a write that finds its value already
/// there: an earlier write may have left them only in memory.
WriteError MakeDurable(int fd);
