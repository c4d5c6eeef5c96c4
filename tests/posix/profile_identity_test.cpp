// What a profile write does to the file it lands in: for each kind of file
// and folder in kelto.ini's place, the result, the bytes, whether the inode
// was kept or replaced, and the owner, group, mode, extended attributes and
// inode flags after. Rows that need root skip without it, and rows the file
// system cannot express skip saying why; rows that run as a second user do
// so in a child process that takes unused numeric ids (no account needed).
// Rows that mount do so in a mount namespace of their own, which ends with
// the test process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tests/support/scratch_dir.h"
#include "platform/win32_api.h"

namespace {

namespace fs = std::filesystem;

const char kOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n";
const char kNew[] = "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n";
const char kCreated[] = "[Plotter Settings]\r\nPort=3\r\n";

// Ids no account uses: the file's owner, a group both share, the runner.
constexpr uid_t kOwner = 4001;
constexpr gid_t kSharedGroup = 4000;
constexpr uid_t kRunner = 4002;
constexpr gid_t kRunnerGroup = 4003;

enum class Runner {
  kSelf,
  kSecondUser,      // needs root
  kUnprivileged,    // the second user under root, else this process
};

enum class Inode { kKept, kReplaced, kCreated };

bool Root() { return geteuid() == 0; }
bool RunsAsSecondUser(Runner runner) {
  return runner == Runner::kSecondUser || (runner == Runner::kUnprivileged && Root());
}

std::string Kelto(const ScratchDir& dir) { return dir.Native("kelto.ini"); }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Skips the test where the file system keeps no owners: ntfs-3g without a
// user mapping accepts chown and changes nothing.
void Chown(const std::string& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
  if (info.st_uid != uid || info.st_gid != gid) {
    GTEST_SKIP() << "chown changes nothing here: no owners kept";
  }
}

/// Sets or clears inode flags of `path`; false where they cannot be set.
bool SetInodeFlags(const std::string& path, long flags, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  long have = 0;
  bool set = false;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &have) == 0) {
    long wanted = on ? have | flags : have & ~flags;
    set = ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0;
  }
  if (fd >= 0) close(fd);
  return set;
}

/// The flags chattr sets that a write must keep: a, i, d, A, S, u, s, c, C.
constexpr long kChattrFlags = FS_APPEND_FL | FS_IMMUTABLE_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                              FS_SYNC_FL | FS_UNRM_FL | FS_SECRM_FL | FS_COMPR_FL | FS_NOCOW_FL;

long InodeFlagsOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  long flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  if (fd >= 0) close(fd);
  return flags & kChattrFlags;
}

/// Mounts made from here on are this process's own and vanish with it.
bool OwnMountNamespace() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Whether `path` carries the extended attribute `name`: setfacl may succeed
// and keep nothing, as on ntfs-3g without a user mapping.
bool HasAttribute(const std::string& path, const char* name) {
  return getxattr(path.c_str(), name, nullptr, 0) >= 0;
}

// The DOS attributes of NTFS, through ntfs-3g or ntfs3: read-only 0x1,
// hidden 0x2, archive 0x20, big-endian under this name. listxattr does not
// name it, so IdentityOf() asks for it.
const char kDosAttributes[] = "system.ntfs_attrib_be";

/// Gives `path` the DOS attributes `bits`; skips the test where the file
/// system keeps none.
void SetDosAttributes(const std::string& path, std::uint32_t bits) {
  const unsigned char value[] = {static_cast<unsigned char>(bits >> 24),
                                 static_cast<unsigned char>(bits >> 16),
                                 static_cast<unsigned char>(bits >> 8),
                                 static_cast<unsigned char>(bits)};
  if (setxattr(path.c_str(), kDosAttributes, value, sizeof value, 0) != 0) {
    GTEST_SKIP() << "no DOS attributes on this file system";
  }
}

/// What a file is besides its bytes.
struct Identity {
  ino_t inode = 0;
  mode_t mode = 0;  // type and permissions
  uid_t uid = 0;
  gid_t gid = 0;
  std::map<std::string, std::string> attributes;  // ACLs included
  long flags = 0;

  bool operator==(const Identity& o) const {
    return mode == o.mode && uid == o.uid && gid == o.gid && attributes == o.attributes &&
           flags == o.flags;
  }
};

std::ostream& operator<<(std::ostream& os, const Identity& i) {
  os << std::oct << "mode " << i.mode << std::dec << " " << i.uid << ":" << i.gid;
  for (const auto& [name, value] : i.attributes) os << " " << name << "(" << value.size() << ")";
  return os << " flags " << std::hex << i.flags << std::dec;
}

/// The identity of the file `path` leads to, links followed.
Identity IdentityOf(const std::string& path) {
  Identity identity;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return identity;
  identity = {info.st_ino, info.st_mode, info.st_uid, info.st_gid, {}, InodeFlagsOf(path)};
  char names[4096];
  const ssize_t length = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += std::strlen(names + at) + 1) {
    char value[4096];
    const ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
    identity.attributes[names + at] = std::string(value, size > 0 ? size : 0);
  }
  char dos[4];
  if (getxattr(path.c_str(), kDosAttributes, dos, sizeof dos) == sizeof dos) {
    identity.attributes[kDosAttributes] = std::string(dos, sizeof dos);
  }
  return identity;
}

struct Outcome {
  BOOL written;
  DWORD error;
};

/// One run's write: the write, then the run's end, which lets go of the
/// file it keeps open (on ntfs-3g, a file removed while open lingers).
Outcome WritePort(const std::string& dos, const char* value = "3") {
  SetLastError(0);
  const BOOL written = WritePrivateProfileStringA("Plotter Settings", "Port", value, dos.c_str());
  const Outcome outcome = {written, GetLastError()};
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, dos.c_str());
  return outcome;
}

/// The write, made by the second user in a child process when `runner` says.
Outcome WriteAs(Runner runner, const std::string& dos, const char* value = "3") {
  if (!RunsAsSecondUser(runner)) return WritePort(dos, value);
  int channel[2];
  if (pipe(channel) != 0) return {FALSE, 0};
  const pid_t child = fork();
  if (child == 0) {
    const gid_t groups[] = {kSharedGroup};
    Outcome outcome = {FALSE, 0};
    if (setgroups(1, groups) == 0 && setgid(kRunnerGroup) == 0 && setuid(kRunner) == 0) {
      outcome = WritePort(dos, value);  // with the run's end, which _exit skips
    }
    _exit(write(channel[1], &outcome, sizeof outcome) == sizeof outcome ? 0 : 1);
  }
  close(channel[1]);
  Outcome outcome = {FALSE, 0};
  if (read(channel[0], &outcome, sizeof outcome) != sizeof outcome) outcome = {FALSE, 0};
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return outcome;
}

// Two Wine prefixes that share one kelto.ini by a hard link, each written
// by its own process at once: the first writes its pens into "Plotter
// Settings", the second into "Second Prefix". However the writes
// interleave, each must see the other's lines.
constexpr int kSharedRounds = 40;
constexpr int kSharedPens = 12;
const char kSharedOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n[Second Prefix]\r\n";

std::string SharedWritten() {
  std::string pens;
  for (int pen = 1; pen <= kSharedPens; ++pen) {
    pens += "Pen " + std::to_string(pen) + "=" + std::to_string(pen) + "\r\n";
  }
  return "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n" + pens + "[Second Prefix]\r\n" + pens;
}

std::string SecondPrefix(const ScratchDir& d) { return d.Native("second-prefix"); }

pid_t SpawnPensWriter(const std::string& prefix, const char* section, const std::string& dos) {
  const pid_t child = fork();
  if (child != 0) return child;
  setenv("WINEPREFIX", prefix.c_str(), 1);
  bool written = std::string(section) != "Plotter Settings" ||
                 WritePrivateProfileStringA(section, "Port", "3", dos.c_str());
  for (int pen = 1; pen <= kSharedPens && written; ++pen) {
    const std::string key = "Pen " + std::to_string(pen);
    written = WritePrivateProfileStringA(section, key.c_str(), std::to_string(pen).c_str(),
                                         dos.c_str());
  }
  _exit(written ? 0 : 1);
}

Outcome WriteFromTwoPrefixes(const ScratchDir& d) {
  const std::string first = std::getenv("WINEPREFIX");
  for (int round = 0; round < kSharedRounds; ++round) {
    std::ofstream(Kelto(d), std::ios::binary | std::ios::trunc) << kSharedOld;  // same inode
    const pid_t a = SpawnPensWriter(first, "Plotter Settings", d.Dos("kelto.ini"));
    const pid_t b = SpawnPensWriter(SecondPrefix(d), "Second Prefix",
                                    "C:\\windows\\system\\kelto.ini");
    int statusA = 0, statusB = 0;
    waitpid(a, &statusA, 0);
    waitpid(b, &statusB, 0);
    if (statusA != 0 || statusB != 0) return {FALSE, static_cast<DWORD>(round)};
    if (d.ReadFile("kelto.ini") != SharedWritten()) {
      ADD_FAILURE() << "interleaved in round " << round << ":\n" << d.ReadFile("kelto.ini");
      return {TRUE, 0};
    }
  }
  return {TRUE, 0};
}

struct IdentityCase {
  const char* name;
  Runner runner;
  bool needsRoot;
  /// Puts something in kelto.ini's place; may skip the test.
  void (*arrange)(const ScratchDir&);
  DWORD error;  // 0: the write succeeds
  Inode inode;
  /// The bytes after the write, when not kNew (kCreated for a new file).
  std::string (*written)() = nullptr;
  /// A name arrange() put beside the file that the write removes.
  const char* removed = nullptr;
  /// The write itself, when not one write of Port=3.
  Outcome (*write)(const ScratchDir&) = nullptr;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

/// kOld, then comment lines up to a size that fills most of the small file
/// system of the NearlyFullFileSystem row.
const std::string kLongComment = std::string(8 << 20, ';') + "\r\n";
std::string NearlyFullWritten() { return kNew + kLongComment; }

const IdentityCase kCases[] = {
    {"RegularFileIsReplaced", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       chmod(Kelto(d).c_str(), 0640);
     },
     0, Inode::kReplaced},
    {"LinkChainIsFollowedAndKept", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.MakeDirectory("real");
       d.WriteFile("real/kelto.ini", kOld);
       fs::create_symlink("real/kelto.ini", d.Native("middle"));
       fs::create_symlink("middle", Kelto(d));
     },
     0, Inode::kReplaced},
    {"HardLinkIsEditedInPlace", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       fs::create_hard_link(Kelto(d), d.Native("second-name.ini"));
     },
     0, Inode::kKept},
    {"AclIsKept", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       chmod(Kelto(d).c_str(), 0640);
       if (!Shell("setfacl -m u:4001:rw,g::r,m::rw '" + Kelto(d) + "' 2>/dev/null") ||
           !HasAttribute(Kelto(d), "system.posix_acl_access")) {
         GTEST_SKIP() << "setfacl unavailable or no ACLs here";
       }
     },
     0, Inode::kReplaced},
    {"NoAclIsTakenFromTheFolderDefault", Runner::kSelf, false,
     [](const ScratchDir& d) {
       // The copy would inherit the folder's default ACL; the old file has none.
       if (!Shell("setfacl -d -m u:4001:rw '" + d.Native() + "' 2>/dev/null")) {
         GTEST_SKIP() << "setfacl unavailable or no ACLs here";
       }
       d.WriteFile("kelto.ini", kOld);
       ASSERT_TRUE(Shell("setfacl -b '" + Kelto(d) + "'"));
       chmod(Kelto(d).c_str(), 0640);
     },
     0, Inode::kReplaced},
    {"UserAttributeIsKept", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       if (setxattr(Kelto(d).c_str(), "user.plotter.origin", "shop", 4, 0) != 0) {
         GTEST_SKIP() << "no user attributes on this file system";
       }
     },
     0, Inode::kReplaced},
    {"DeviceIsRefused", Runner::kSelf, false,
     [](const ScratchDir& d) {
       // Root gets a device of its own: a regression must not cost the
       // machine its /dev/null, which others may not replace anyway.
       if (Root()) {
         d.MakeDirectory("dev");
         ASSERT_EQ(mknod(d.Native("dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         fs::create_symlink("dev/null", Kelto(d));
       } else {
         fs::create_symlink("/dev/null", Kelto(d));
       }
     },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"FifoIsRefusedWithoutBlocking", Runner::kSelf, false,
     [](const ScratchDir& d) { ASSERT_EQ(mkfifo(Kelto(d).c_str(), 0666), 0); },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"SocketIsRefused", Runner::kSelf, false,
     [](const ScratchDir& d) {
       sockaddr_un address = {};
       address.sun_family = AF_UNIX;
       ASSERT_LT(Kelto(d).size(), sizeof address.sun_path);
       Kelto(d).copy(address.sun_path, sizeof address.sun_path - 1);
       const int s = socket(AF_UNIX, SOCK_STREAM, 0);
       ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       close(s);
     },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"ForeignOwnerWithGroupWriteIsEditedInPlace", Runner::kSecondUser, true,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       Chown(Kelto(d), kOwner, kSharedGroup);
       chmod(Kelto(d).c_str(), 0660);
       chmod(d.Native().c_str(), 0777);  // a temporary file could be made
     },
     0, Inode::kKept},
    {"UnwritableDirectoryIsEditedInPlace", Runner::kUnprivileged, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       if (Root()) Chown(Kelto(d), kRunner, kRunnerGroup);
       chmod(d.Native().c_str(), 0555);
     },
     0, Inode::kKept},
    {"AppendOnlyIsRefused", Runner::kSelf, true,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       if (!SetInodeFlags(Kelto(d), FS_APPEND_FL, true)) {
         GTEST_SKIP() << "this file system refuses chattr +a";
       }
     },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"ImmutableIsRefused", Runner::kSelf, true,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       if (!SetInodeFlags(Kelto(d), FS_IMMUTABLE_FL, true)) {
         GTEST_SKIP() << "this file system refuses chattr +i";
       }
     },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"DosReadOnlyFileIsRefused", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       SetDosAttributes(Kelto(d), 0x21);  // read-only, archive
     },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"DosHiddenFileKeepsItsMark", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       SetDosAttributes(Kelto(d), 0x22);  // hidden, archive
     },
     0, Inode::kKept},
    {"CreatedUnderUmask0277StaysWritable", Runner::kSelf, false,
     [](const ScratchDir&) { umask(0277); }, 0, Inode::kCreated},
    {"CreatedWithTheDirectoryDefaultAcl", Runner::kSelf, false,
     [](const ScratchDir& d) {
       if (!Shell("setfacl -d -m u:4001:rw '" + d.Native() + "' 2>/dev/null") ||
           !HasAttribute(d.Native(), "system.posix_acl_default")) {
         GTEST_SKIP() << "setfacl unavailable or no ACLs here";
       }
     },
     0, Inode::kCreated},
    {"AppendOnlyFolderIsEditedInPlace", Runner::kSelf, true,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       if (!SetInodeFlags(d.Native(), FS_APPEND_FL, true)) {
         GTEST_SKIP() << "this file system refuses chattr +a on a folder";
       }
     },
     0, Inode::kKept},
    {"SearchOnlyFolderIsEditedInPlace", Runner::kUnprivileged, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       if (Root() && chown(Kelto(d).c_str(), kRunner, kRunnerGroup) != 0) {
         GTEST_SKIP() << "this file system refuses chown";
       }
       const mode_t searchOnly = Root() ? 0711 : 0311;
       struct stat folder;
       if (chmod(d.Native().c_str(), searchOnly) != 0 || stat(d.Native().c_str(), &folder) != 0 ||
           (folder.st_mode & 07777) != searchOnly) {
         GTEST_SKIP() << "this file system keeps no folder permissions";
       }
     },
     0, Inode::kKept},
    {"BindMountedFileIsEditedInPlace", Runner::kSelf, true,
     [](const ScratchDir& d) {
       // The mounted file lies outside the folder, as a container's does.
       const std::string source = fs::path(d.Native()).parent_path() / "mounted.ini";
       std::ofstream(source, std::ios::binary) << kOld;
       d.WriteFile("kelto.ini", "");
       if (!OwnMountNamespace() ||
           mount(source.c_str(), Kelto(d).c_str(), nullptr, MS_BIND, nullptr) != 0) {
         GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
       }
     },
     0, Inode::kKept},
    {"InodeFlagsAreCarried", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       if (!SetInodeFlags(Kelto(d), FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_UNRM_FL, true) &&
           !SetInodeFlags(Kelto(d), FS_NODUMP_FL | FS_NOATIME_FL, true)) {
         GTEST_SKIP() << "this file system refuses chattr +d +A";
       }
     },
     0, Inode::kReplaced},
    {"NearlyFullFileSystemIsEditedInPlace", Runner::kSelf, true,
     [](const ScratchDir& d) {
       // 10.4 MiB: the 8 MiB file leaves less room than a second copy needs.
       if (!OwnMountNamespace() ||
           mount("tmpfs", d.Native().c_str(), "tmpfs", 0, "size=10650k") != 0) {
         GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
       }
       d.WriteFile("kelto.ini", kOld + kLongComment);
     },
     0, Inode::kKept, NearlyFullWritten},
    {"LeftoverOfAKilledRunIsRemoved", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       d.WriteFile(".kelto.ini.pending", kNew);  // killed between link and rename
     },
     0, Inode::kReplaced, nullptr, ".kelto.ini.pending"},
    {"TwoPrefixesSharingOneFileDoNotInterleave", Runner::kSelf, false,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kSharedOld);
       const std::string system = SecondPrefix(d) + "/drive_c/windows/system";
       fs::create_directories(system);
       fs::create_hard_link(Kelto(d), system + "/kelto.ini");
     },
     0, Inode::kKept, SharedWritten, nullptr, WriteFromTwoPrefixes},
};

class ProfileIdentityTest : public ::testing::TestWithParam<IdentityCase> {
 protected:
  void SetUp() override {
    previousUmask_ = umask(022);
    if (GetParam().needsRoot && !Root()) GTEST_SKIP() << "needs root";
    // The second user must reach the folder the scratch prefix holds.
    const fs::path scratch = dir_.Native();
    chmod(scratch.parent_path().parent_path().c_str(), 0755);
    chmod(scratch.parent_path().c_str(), 0755);
  }
  void TearDown() override {
    umask(previousUmask_);
    if (Root()) {
      umount2(Kelto(dir_).c_str(), MNT_DETACH);
      umount2(dir_.Native().c_str(), MNT_DETACH);
    }
    chmod(dir_.Native().c_str(), 0755);
    SetInodeFlags(dir_.Native(), FS_APPEND_FL | FS_IMMUTABLE_FL, false);
    SetInodeFlags(Kelto(dir_), FS_APPEND_FL | FS_IMMUTABLE_FL, false);
  }

  /// What the folder holds; one its owner may not read is made readable
  /// for the moment.
  std::set<std::string> Entries() const {
    struct stat folder;
    stat(dir_.Native().c_str(), &folder);
    const bool unreadable = !Root() && (folder.st_mode & S_IRUSR) == 0;
    if (unreadable) chmod(dir_.Native().c_str(), folder.st_mode | S_IRUSR);
    std::set<std::string> names = dir_.Entries();
    if (unreadable) chmod(dir_.Native().c_str(), folder.st_mode & 07777);
    return names;
  }

  ScratchDir dir_;
  mode_t previousUmask_ = 0;
};

TEST_P(ProfileIdentityTest, WriteKeepsOrRefusesAsTheFileDemands) {
  const IdentityCase& c = GetParam();
  c.arrange(dir_);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string kelto = Kelto(dir_);
  const std::string dos = dir_.Dos("kelto.ini");
  const Identity before = IdentityOf(kelto);
  struct stat link;
  const bool existed = lstat(kelto.c_str(), &link) == 0;
  const mode_t linkType = link.st_mode & S_IFMT;
  auto entries = Entries();
  if (c.removed) {
    ASSERT_EQ(entries.erase(c.removed), 1u) << "arranged beside the file";
  }

  if (c.error != 0) {
    const Outcome outcome = c.write ? c.write(dir_) : WriteAs(c.runner, dos);
    const Identity after = IdentityOf(kelto);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after, before);
    if (S_ISREG(before.mode)) {
      EXPECT_EQ(dir_.ReadFile("kelto.ini"), kOld);
    }
  } else {
    const Outcome outcome = c.write ? c.write(dir_) : WriteAs(c.runner, dos);
    const Identity after = IdentityOf(kelto);
    ASSERT_TRUE(outcome.written) << "error " << outcome.error;
    if (c.inode == Inode::kCreated) {
      EXPECT_EQ(dir_.ReadFile("kelto.ini"), kCreated);
      EXPECT_EQ(after.mode & 0600, 0600u) << "the owner must be able to write it again";
      if (IdentityOf(dir_.Native()).attributes.count("system.posix_acl_default")) {
        EXPECT_EQ(after.attributes.count("system.posix_acl_access"), 1u)
            << "the directory's default ACL applies";
      }
      entries.insert("kelto.ini");
    } else {
      EXPECT_EQ(dir_.ReadFile("kelto.ini"), c.written ? c.written() : kNew);
      EXPECT_EQ(after, before);
      if (c.inode == Inode::kKept) {
        EXPECT_EQ(after.inode, before.inode);
      } else {
        EXPECT_NE(after.inode, before.inode);
      }
      if (entries.count("second-name.ini")) {
        EXPECT_EQ(dir_.ReadFile("second-name.ini"), kNew) << "both names change";
      }
    }
    EXPECT_TRUE(WriteAs(c.runner, dos, "4").written) << "a second write";
  }
  if (existed) {
    ASSERT_EQ(lstat(kelto.c_str(), &link), 0);
    EXPECT_EQ(link.st_mode & S_IFMT, linkType) << "a link stays a link";
  }
  EXPECT_EQ(Entries(), entries) << "nothing left beside the file";
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileIdentityTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
