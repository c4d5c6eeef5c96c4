// What Linux file systems offer beyond POSIX that a durable write relies on:
// inode flags, DOS attributes, mount roots, folders opened only to search
// them, and space reserved without growing a file. Elsewhere each call answers as a plain
// POSIX file system would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

/// Opens the folder `path`, which this process may search but not read, for
/// the *at() calls only: it cannot be locked, synced or listed. Returns -1
/// with errno set (EACCES where no such descriptor is offered).
int OpenFolderToSearch(const std::string& path);

/// Whether `name` in the folder `dirFd` is the root of a mount (a file bound
/// over another, as containers mount configuration files), so that renaming
/// over it fails with EBUSY. Only Linux tells a mount within one file system;
/// a mount from another one also shows in the device numbers.
bool IsMountRoot(int dirFd, const std::string& name);

/// Whether every name of the file `fd` leads the kernel to one inode, and so
/// to one lock. Not so on FUSE file systems that give each name of a
/// hard-linked file an inode of its own (NTFS through ntfs-3g).
bool NamesShareOneLock(int fd);

/// Whether the folder `dirFd` is append-only or immutable, so that no name
/// in it may be renamed over or removed.
bool FolderForbidsRenaming(int dirFd);

/// Gives the new, still empty file `to` the inode flags of `from` that a
/// user may set (no dump, no atime, synchronous, undeletable, compression
/// and the like). Returns false when `to` cannot take them all: the copy
/// would then not be the old file.
bool CopyInodeFlags(int from, int to);

/// The DOS attributes (the FILE_ATTRIBUTE_* bits of platform/win32_api.h:
/// read-only, hidden, system, archive...) that the file system keeps for the
/// open file `fd`, as NTFS does through ntfs-3g and the ntfs3 driver. 0
/// where it keeps none, at the cost of one call the kernel answers without
/// touching the disk; nullopt when it keeps them but did not tell them now.
/// Sets `*never` when its file system keeps no such attributes at all (the
/// kernel has no handler for them), which holds for as long as `fd` is open.
std::optional<std::uint32_t> DosAttributes(int fd, bool* never = nullptr);

/// Reserves `length` bytes from `offset` (the file's end) without changing
/// the file's size. Where the file system cannot reserve,
/// checks that its free space covers them instead (HasRoomFor). Returns 0
/// or an errno value (ENOSPC, EDQUOT...).
int ReserveKeepingSize(int fd, off_t offset, off_t length);
