// Implements file_io.h over POSIX calls only.
#include "platform/posix/files/file_io.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/write_error.h"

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

namespace {

/// Pages mapped for a file's bytes.
struct Pages {
  char* data = nullptr;
  std::size_t size = 0;
};

void Unmap(Pages& pages) {
  if (pages.data) munmap(pages.data, pages.size);
  pages = {};
}

/// The pages of the last FileBytes this thread dropped, for its next read.
/// A run reads one file once for each of its writes: fresh pages would be
/// zero-filled by the kernel on every read, these already hold the last one.
struct SparePages {
  ~SparePages() { Unmap(pages); }
  Pages pages;
};
thread_local SparePages spare;

}  // namespace

FileBytes::~FileBytes() {
  if (!data_) return;
  Unmap(spare.pages);
  spare.pages = {data_, capacity_};
}

std::error_code FileBytes::ReadAll(int fd, std::size_t expected) {
  size_ = 0;
  Reserve(expected + 1);
  for (;;) {
    if (size_ == capacity_) Reserve(2 * capacity_);
    const std::size_t asked = capacity_ - size_;
    const ssize_t got = sys::Pread(fd, data_ + size_, asked, static_cast<off_t>(size_));
    if (got == 0) return {};
    if (got < 0) return {errno, std::generic_category()};
    size_ += static_cast<std::size_t>(got);
    // A regular file's read comes up short at its end (or where a signal
    // cut it, which Linux does only for one that ends the process): one
    // that ends at the expected size is taken for the end, which spares the
    // read that would answer 0. One that ends elsewhere reads on.
    if (static_cast<std::size_t>(got) < asked && size_ == expected) return {};
  }
}

void FileBytes::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  if (!data_ && capacity <= spare.pages.size) {
    data_ = spare.pages.data;
    capacity_ = spare.pages.size;
    spare.pages = {};
    return;
  }
  // Too small to be of use, the spare goes first: two buffers the size of
  // the file are never held at once.
  Unmap(spare.pages);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (capacity > SIZE_MAX - page) throw std::bad_alloc();
  capacity = (capacity + page - 1) / page * page;
  void* const pages = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  if (data_) {
    std::memcpy(pages, data_, size_);
    munmap(data_, capacity_);
  }
  data_ = static_cast<char*>(pages);
  capacity_ = capacity;
}

bool LargerThanMemory(off_t size) {
  static const long pages = sysconf(_SC_PHYS_PAGES);  // a system call (sysinfo) each time
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 &&
         static_cast<unsigned long long>(size) >
             static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
}

std::error_code WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = sys::Pwrite(fd, bytes.data() + done, bytes.size() - done,
                               offset + static_cast<off_t>(done));
    if (put < 0) return {errno, std::generic_category()};
    done += static_cast<std::size_t>(put);
  }
  return {};
}

std::error_code WritePartsAt(int fd, std::initializer_list<std::string_view> list,
                             off_t offset) {
  constexpr std::size_t kMaxParts = 4;
  if (list.size() > kMaxParts) return std::make_error_code(std::errc::invalid_argument);
  std::array<std::string_view, kMaxParts> parts;
  std::copy(list.begin(), list.end(), parts.begin());
  for (std::size_t first = 0; first < list.size();) {
    if (parts[first].empty()) {
      ++first;
      continue;
    }
    std::array<struct iovec, kMaxParts> vectors;
    for (std::size_t i = first; i < list.size(); ++i) {
      vectors[i - first] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    }
    const ssize_t wrote =
        sys::Pwritev(fd, vectors.data(), static_cast<int>(list.size() - first), offset);
    if (wrote < 0) return {errno, std::generic_category()};
    if (wrote == 0) return {EIO, std::generic_category()};
    offset += wrote;
    for (auto done = static_cast<std::size_t>(wrote); done > 0; ++first) {
      const std::size_t taken = std::min(done, parts[first].size());
      parts[first].remove_prefix(taken);
      done -= taken;
      if (!parts[first].empty()) break;
    }
  }
  return {};
}

int OpenToEdit(int dirFd, const std::string& name) {
  return OpenLeavingAccessTime(
      [&](int flags) { return sys::OpenAt(dirFd, name.c_str(), flags); },
      O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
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

std::string UserName(uid_t uid) {
  if (const passwd* user = getpwuid(uid)) return user->pw_name;
  return "user " + std::to_string(uid);
}

bool ProtectedLinksAllow(uid_t follower, uid_t linkOwner, mode_t folderMode, uid_t folderOwner) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return linkOwner == follower || (folderMode & kShared) != kShared || linkOwner == folderOwner;
}

FollowedLinks FollowLinks(std::string path) {
  // The kernel's rule guards links that another user may plant in a shared
  // folder such as /tmp, where following one would have this process write
  // wherever that user chose; the tool follows the last component's links
  // itself, so it applies the rule itself, since the system may not.
  constexpr int kMaxLinks = 40;  // the kernel's MAXSYMLINKS
  const uid_t follower = geteuid();
  for (int links = 0;; ++links) {
    // A name that cannot be looked up is left for the write to meet.
    struct stat link;
    if (sys::FstatAt(AT_FDCWD, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode)) {
      return {path};
    }
    if (links == kMaxLinks) return {path, ErrnoCode(ELOOP)};
    const std::string folder = DirectoryOf(path);
    struct stat shared;
    if (sys::FstatAt(AT_FDCWD, folder.c_str(), &shared, 0) != 0) return {path, ErrnoCode(errno)};
    if (!ProtectedLinksAllow(follower, link.st_uid, shared.st_mode, shared.st_uid)) {
      // Named as the folder really is: the chain may reach it through "..".
      std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr),
                                                       &std::free);
      const std::string where = real ? real.get() : folder;
      return {path, make_error_code(WriteRefusal::kLinkNotFollowed),
              "'" + (where == "/" ? "" : where) + "/" + BaseNameOf(path) +
                  "' is a link in the world-writable folder '" + where + "' that belongs to " +
                  UserName(link.st_uid) + ", not to you or the folder's owner: it is not followed"};
    }
    // Only the link's owner, the folder's or root may put another in its
    // place now, and the rule trusts each of them.
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) return {path};  // gone meanwhile: the write meets what took its place
    if (length == 0 || length == sizeof target) return {path, ErrnoCode(ENAMETOOLONG)};
    const std::string next(target, static_cast<std::size_t>(length));
    path = next[0] == '/' ? next : folder + "/" + next;
  }
}

std::error_code ReadOneVersion(int fd, struct stat* info, FileBytes* bytes) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (const std::error_code error = bytes->ReadAll(fd, static_cast<std::size_t>(info->st_size))) {
      return error;
    }
    struct stat now;
    if (sys::Fstat(fd, &now) != 0) return ErrnoCode(errno);
    const bool same = UnwrittenSince(*info, now) &&
                      static_cast<std::size_t>(now.st_size) == bytes->view().size();
    *info = now;
    if (same) return {};
  }
  return WriteRefusal::kChangedMeanwhile;
}

bool FirstNoticeOf(const std::string& notice) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard<std::mutex> lock(mutex);
  return said.insert(notice).second;
}

std::chrono::nanoseconds QuietLeft(const struct stat& info, std::chrono::nanoseconds quiet) {
  using std::chrono::nanoseconds;
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_ctim.tv_sec) + nanoseconds(info.st_ctim.tv_nsec)));
  const nanoseconds since = std::chrono::system_clock::now() - changed;
  if (since < nanoseconds::zero() || since >= quiet) return nanoseconds::zero();
  return quiet - since;
}

bool HasRoomFor(int fd, off_t bytes) {
  struct statvfs space;
  if (fstatvfs(fd, &space) != 0 || space.f_frsize == 0) return true;  // the writes will tell
  const unsigned long long blocks =
      (static_cast<unsigned long long>(bytes) + space.f_frsize - 1) / space.f_frsize;
  constexpr unsigned long long kSpareBlocks = 8;
  return space.f_bavail >= blocks + kSpareBlocks;
}
