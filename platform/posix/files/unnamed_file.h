// Files that have no name until they are complete, so that a process killed
// in the middle of writing one leaves nothing behind. Where the system has
// no such files (anything but Linux), the calls fail with ENOTSUP and the
// caller falls back to a named temporary file.
#pragma once

#include <sys/types.h>

#include <string>

/// A new unnamed regular file in the directory `dirFd` (its file system),
/// read-write, created with `mode` as open() applies it. Returns -1 with
/// errno set; ENOTSUP where unnamed files are not offered there.
int OpenUnnamedFile(int dirFd, mode_t mode);

/// Gives the unnamed file `fd` the name `name` in `dirFd`. Fails with
/// EEXIST when the name is taken.
bool NameUnnamedFile(int fd, int dirFd, const std::string& name);
