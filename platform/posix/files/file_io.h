// Small POSIX file helpers shared by the profile service: an owning file
// descriptor, whole-file reads, positioned writes that finish, names and
// free space.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

/// Owns one file descriptor (or none: -1) and closes it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_;
};

/// A file's bytes in one buffer of whole pages mapped for it, not taken from
/// the allocator, so that the memory stays at the file's size however often
/// a growing file is read: the allocator would keep the freed buffer of one
/// read beside the slightly larger one of the next. When the object goes,
/// its pages become the thread's one spare buffer, which the thread's next
/// read takes when it is large enough, finding it resident instead of
/// having the kernel zero-fill fresh pages; a spare too small is released
/// before a new buffer is mapped. Reading costs the one copy out of the
/// kernel.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  /// Reads `fd` from offset 0 to its end; `expected` sizes the buffer (with
  /// room past it, so that a file of that size needs no regrowth), and a
  /// short read that ends there is its end. Returns
  /// the errno of a failed read. Throws std::bad_alloc when the file does
  /// not fit in memory.
  std::error_code ReadAll(int fd, std::size_t expected);
  std::string_view view() const { return {data_, size_}; }

 private:
  /// Replaces the buffer by one of at least `capacity` bytes holding the
  /// bytes read so far.
  void Reserve(std::size_t capacity);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// Whether a file of `size` bytes is bigger than the machine's memory, so
/// that reading it whole could, on an overcommitting system, succeed in
/// allocating and then run the machine out of memory.
bool LargerThanMemory(off_t size);

/// Writes all of `bytes` at `offset`, retrying short writes. Returns the
/// errno of a failed write.
std::error_code WriteAllAt(int fd, std::string_view bytes, off_t offset);

/// Writes `parts`, at most four, one after another from `offset`, in one
/// call where the kernel takes them whole, retrying short writes: the parts
/// of a file need not be joined in memory first. Returns the errno of a
/// failed write (EIO for a write that takes nothing).
std::error_code WritePartsAt(int fd, std::initializer_list<std::string_view> parts,
                             off_t offset);

/// O_NOATIME where the system has it, else nothing: the reads of a write
/// only serve its edit, and leave the file's access time alone where this
/// process may ask that (it owns the file, or may act for any owner), which
/// spares the file system a change of the inode to journal for each.
#ifdef O_NOATIME
constexpr int kNoAccessTime = O_NOATIME;
#else
constexpr int kNoAccessTime = 0;
#endif

/// `open(flags)`, with kNoAccessTime added where this process may ask it:
/// the kernel refuses that with EPERM to anyone but the file's owner and a
/// process allowed to act for any owner, and the file is opened without.
template <typename Open>
int OpenLeavingAccessTime(Open open, int flags) {
  const int fd = open(flags | kNoAccessTime);
  if (fd >= 0 || errno != EPERM || kNoAccessTime == 0) return fd;
  return open(flags);
}

/// Opens the file `name` in the folder `dirFd` read-write to edit it:
/// without blocking, without following a link, and with kNoAccessTime where
/// this process may ask it. Returns -1 with errno set.
int OpenToEdit(int dirFd, const std::string& name);

/// The directory part of a Unix path ("." when it has none).
std::string DirectoryOf(const std::string& path);
/// The last component of a Unix path.
std::string BaseNameOf(const std::string& path);

/// The name of the account of `uid`, or "user N" where none has that id.
std::string UserName(uid_t uid);

/// Whether the kernel's rule for links in shared folders
/// (fs.protected_symlinks=1) lets the effective user `follower` follow a
/// link of `linkOwner` in a folder of mode `folderMode` and owner
/// `folderOwner`: yes outside a sticky, world-writable folder; inside one,
/// only the follower's own link or the folder owner's, root included.
bool ProtectedLinksAllow(uid_t follower, uid_t linkOwner, mode_t folderMode, uid_t folderOwner);

/// Where FollowLinks() got to.
struct FollowedLinks {
  std::string path;         // the last name reached; no link unless `error` says why
  std::error_code error{};  // none: `path` is what the chain leads to
  std::string why{};        // for a link the rule refuses: a line naming it
};

/// `path` with every symbolic link of its last component followed, as far as
/// the chain exists (the final name may be missing), as the kernel follows
/// links with fs.protected_symlinks=1 whatever the system's setting: a link
/// ProtectedLinksAllow() refuses to this process is not followed
/// (kLinkNotFollowed of write_error.h, with `why`), and neither are more
/// than 40 links (ELOOP), the kernel's limit.
FollowedLinks FollowLinks(std::string path);

/// Whether `a` and `b` are one time.
inline bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/// Whether the status `now` of a file shows no write since `then`: the same
/// size, and the same times of last modification and change. A program that
/// takes no lock changes them when it writes.
inline bool UnwrittenSince(const struct stat& then, const struct stat& now) {
  return now.st_size == then.st_size && SameTime(now.st_mtim, then.st_mtim) &&
         SameTime(now.st_ctim, then.st_ctim);
}

/// Reads the file `fd` of status `*info` whole into `bytes`, and again
/// where its size or times changed during the read (a program that takes no
/// lock, as Wine's writer, cuts the file to nothing and writes it whole), so
/// that the bytes are one version of the file; `*info` is then that
/// version's. Returns the errno of a failed read or status, or
/// kChangedMeanwhile of write_error.h where the file never held still.
std::error_code ReadOneVersion(int fd, struct stat* info, FileBytes* bytes);

/// Whether this process has yet to give the notice `notice` (a warning
/// about one file): a run makes a write for each setting, and a line each
/// time would bury the rest of what it says.
bool FirstNoticeOf(const std::string& notice);

/// How long an empty file must have been left alone before it is taken for
/// empty: a program that takes no lock, as Wine's profile writer, cuts the
/// file to nothing before it writes it, and a busy machine may hold it there.
constexpr std::chrono::milliseconds kQuietBeforeReading{100};

/// How much longer the file of status `info` must be left alone to have
/// been so for `quiet`, by the system's clock: zero once it has (a change
/// time ahead of the clock counts as long ago, lest a wrong clock stall).
std::chrono::nanoseconds QuietLeft(const struct stat& info, std::chrono::nanoseconds quiet);

/// Whether the file system of `fd` has room for `bytes` more bytes, with a
/// few blocks to spare for what the file system keeps about them.
bool HasRoomFor(int fd, off_t bytes);
