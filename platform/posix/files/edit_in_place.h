// The edit in place of a profile file, the landing that LandEdit() of
// file_landing.h makes where the file cannot be replaced: as Windows edits
// it, but with the growth reserved first and the old bytes it overwrites
// kept in an undo journal (undo_journal.h) until the edit is synced.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "ini/ini_text.h"
#include "platform/posix/files/file_landing.h"
#include "platform/posix/files/write_error.h"

/// Applies `edit` in place to the regular file `name` in `folder`, open
/// read-write as `fd` with status `info`, whose bytes are `old`, as
/// LandEdit() describes its edit in place. Returns the failing step, with
/// the old bytes back and synced, or marked damaged (and `kept` naming the
/// journal) where even that failed; kChangedMeanwhile or
/// kOverwrittenMeanwhile for a program that changed the file without its
/// lock. It does not check where the name leads afterwards.
WriteError EditInPlace(const Folder& folder, const std::string& name, int fd,
                       const struct stat& info, std::string_view old, const ProfileEdit& edit);
