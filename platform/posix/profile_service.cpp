// Stand-in for the profile service. Each write is a read-modify-replace of
// the whole file under a lock on its directory:
//   - the text is edited as Windows edits it (ini_text.h), keeping every byte
//     it does not have to change;
//   - the new text goes to a temporary file beside the old one, which takes
//     the old file's mode and owner and then replaces it by rename(), so a
//     reader or a crash sees the old file or the new one, never a torn one;
//   - a symbolic link is followed to its target and stays a link;
//   - a file without write permission bits is refused even to root, as
//     Windows refuses its read-only attribute to administrators;
//   - the lock serialises writers, in this process and in others, so no
//     concurrent update is lost.
// Durability is the flush call's job: it syncs the file and its directory.
// Deleting keys or sections (a null key or value) is not offered.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dos_path.h"
#include "ini_text.h"
#include "last_error.h"
#include "win32_api.h"

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  /// Closes now, reporting the error a deferred write may surface here.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

/// Removes the temporary file unless it has become the profile file.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

/// While alive, exceeding the file-size limit fails the write with EFBIG
/// instead of killing the process.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &previous_, nullptr); }

 private:
  struct sigaction previous_ = {};
};

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || length == sizeof target) break;
    const std::string next(target, static_cast<std::size_t>(length));
    path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  return path;
}

/// A file's bytes in one buffer that is never zero-filled: reading a large
/// file costs the one copy out of the kernel and nothing more.
class FileBytes {
 public:
  /// Reads `fd` to its end; `expected` sizes the buffer (one byte more, so
  /// that a file of that size needs no regrowth).
  bool ReadAll(int fd, std::size_t expected) {
    capacity_ = expected + 1;
    data_.reset(new char[capacity_]);
    for (;;) {
      if (size_ == capacity_) Grow();
      const ssize_t got = read(fd, data_.get() + size_, capacity_ - size_);
      if (got == 0) return true;
      if (got < 0 && errno != EINTR) return false;
      if (got > 0) size_ += static_cast<std::size_t>(got);
    }
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  void Grow() {
    std::unique_ptr<char[]> bigger(new char[2 * capacity_]);
    std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ *= 2;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, data + done, size - done);
    if (put < 0 && errno != EINTR) return false;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  return true;
}

bool LockExclusive(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

BOOL ReplaceValue(const std::string& file, const char* section,
                  const char* key, const char* value) {
  const std::string directory = DirectoryOf(file);
  FileDescriptor dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return errno == ENOENT ? (SetLastError(ERROR_PATH_NOT_FOUND), FALSE)
                           : FailWithErrno(errno);
  }
  if (!LockExclusive(dir.get())) return FailWithErrno(errno);

  FileBytes bytes;
  struct stat old = {};
  const bool exists = stat(file.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return FailWithErrno(errno);
  if (exists) {
    if (S_ISDIR(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        access(file.c_str(), W_OK) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    FileDescriptor in(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0 ||
        !bytes.ReadAll(in.get(), static_cast<std::size_t>(old.st_size))) {
      return FailWithErrno(errno);
    }
  }
  const std::string_view text = bytes.view();

  const ProfileEdit edit = PlanProfileEdit(text, section, key, value);
  if (exists && text.compare(edit.at, edit.removed, edit.inserted) == 0) {
    return TRUE;  // already so: the file stays as it is
  }

  std::string pattern = file + ".XXXXXX";
  FileDescriptor out(mkostemp(pattern.data(), O_CLOEXEC));
  if (out.get() < 0) return FailWithErrno(errno);
  TemporaryFile temporary(pattern);
  // The owner first, as changing it clears set-id bits. Only root may give
  // a file away; anyone else writes the file as its owner or group member.
  if (exists && geteuid() == 0 &&
      fchown(out.get(), old.st_uid, old.st_gid) != 0) {
    return FailWithErrno(errno);
  }
  if (fchmod(out.get(), exists ? old.st_mode & 07777 : NewFileMode()) != 0) {
    return FailWithErrno(errno);
  }
  {
    FileSizeSignalIgnored guard;
    if (!WriteAll(out.get(), text.data(), edit.at) ||
        !WriteAll(out.get(), edit.inserted.data(), edit.inserted.size()) ||
        !WriteAll(out.get(), text.data() + edit.at + edit.removed,
                  text.size() - edit.at - edit.removed)) {
      return FailWithErrno(errno);
    }
  }
  if (!out.Close()) return FailWithErrno(errno);
  if (rename(temporary.path().c_str(), file.c_str()) != 0) {
    return FailWithErrno(errno);
  }
  temporary.Keep();
  return TRUE;
}

BOOL MakeDurable(const std::string& file) {
  FileDescriptor in(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0 || fsync(in.get()) != 0) return FailWithErrno(errno);
  FileDescriptor dir(open(DirectoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || fsync(dir.get()) != 0) return FailWithErrno(errno);
  return TRUE;
}

}  // namespace

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key,
                                       LPCSTR value, LPCSTR path) {
  if (!path) return FailWithErrno(EINVAL);
  const std::string file = FollowLinks(ToUnixPath(ProfileFilePath(path)));
  if (!section && !key && !value) return MakeDurable(file);
  if (!section) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // no section to write into, as Windows reports it
    return FALSE;
  }
  if (!key || !value) return FailWithErrno(EINVAL);
  struct stat before;
  const bool created = stat(file.c_str(), &before) != 0;
  if (!ReplaceValue(file, section, key, value)) return FALSE;
  // Windows leaves the error of its failed first open after creating a file.
  if (created) SetLastError(ERROR_FILE_NOT_FOUND);
  return TRUE;
}
