// How one profile write reaches the disk. Every function here returns 0
// once the new bytes are on stable storage, or the errno value of the
// failure, with the file as it was before.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/ini_text/ini_text.h"

/// Creates the file `name` in the directory `dirFd` holding `bytes`. It is
/// created as open() creates files there (umask, default ACL), but always
/// readable and writable by its owner, and appears only complete.
int LandNewFile(int dirFd, const std::string& name, std::string_view bytes);

/// Applies `edit` to the regular file `name` in `dirFd`, open read-write as
/// `fd` with status `info`, whose bytes are `old`.
///
/// The file is replaced atomically (a complete, synced copy renamed over
/// it) when the copy can be the old file in every respect that matters: it
/// has one link, this process can give the copy its owner and group, and
/// its ACL and extended attributes were copied. Otherwise it is edited in
/// place, as Windows edits it: the new size is reserved first, so that a
/// full disk fails before any byte changes, then the bytes from the first
/// changed one are written, the file is cut to size and synced.
int LandEdit(int dirFd, const std::string& name, int fd, const struct stat& info,
             std::string_view old, const ProfileEdit& edit);
