// Implements file_io.h over POSIX calls only.
#include "platform/posix/file_io.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  Reset(other.Release());
  return *this;
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileDescriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

bool FileBytes::ReadAll(int fd, std::size_t expected) {
  capacity_ = expected + 1;
  data_.reset(new char[capacity_]);
  size_ = 0;
  for (;;) {
    if (size_ == capacity_) Grow();
    const ssize_t got = pread(fd, data_.get() + size_, capacity_ - size_,
                              static_cast<off_t>(size_));
    if (got == 0) return true;
    if (got < 0 && errno != EINTR) return false;
    if (got > 0) size_ += static_cast<std::size_t>(got);
  }
}

void FileBytes::Grow() {
  std::unique_ptr<char[]> bigger(new char[2 * capacity_]);
  std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ *= 2;
}

bool LargerThanMemory(off_t size) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 &&
         static_cast<unsigned long long>(size) >
             static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done,
                               offset + static_cast<off_t>(done));
    if (put < 0 && errno != EINTR) return false;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

bool HasRoomFor(int fd, off_t bytes) {
  struct statvfs space;
  if (fstatvfs(fd, &space) != 0 || space.f_frsize == 0) return true;  // the writes will tell
  const unsigned long long blocks =
      (static_cast<unsigned long long>(bytes) + space.f_frsize - 1) / space.f_frsize;
  constexpr unsigned long long kSpareBlocks = 8;
  return space.f_bavail >= blocks + kSpareBlocks;
}
