// What a profile write does to the file it lands in: for each kind of file
// in kelto.ini's place, the result, the bytes, whether the inode was kept
// or replaced, and the owner, group, mode and extended attributes after.
// Rows that need root skip without it; rows that run as a second user do
// so in a child process that takes unused numeric ids (no account needed).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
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

void Chown(const std::string& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
}

void SetInodeFlag(const std::string& path, long flag, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  long flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags = on ? flags | flag : flags & ~flag;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) close(fd);
}

/// What a file is besides its bytes.
struct Identity {
  ino_t inode = 0;
  mode_t mode = 0;  // type and permissions
  uid_t uid = 0;
  gid_t gid = 0;
  std::map<std::string, std::string> attributes;  // ACLs included

  bool operator==(const Identity& o) const {
    return mode == o.mode && uid == o.uid && gid == o.gid && attributes == o.attributes;
  }
};

std::ostream& operator<<(std::ostream& os, const Identity& i) {
  os << std::oct << "mode " << i.mode << std::dec << " " << i.uid << ":" << i.gid;
  for (const auto& [name, value] : i.attributes) os << " " << name << "(" << value.size() << ")";
  return os;
}

/// The identity of the file `path` leads to, links followed.
Identity IdentityOf(const std::string& path) {
  Identity identity;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return identity;
  identity = {info.st_ino, info.st_mode, info.st_uid, info.st_gid, {}};
  char names[4096];
  const ssize_t length = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += std::strlen(names + at) + 1) {
    char value[4096];
    const ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
    identity.attributes[names + at] = std::string(value, size > 0 ? size : 0);
  }
  return identity;
}

struct Outcome {
  BOOL written;
  DWORD error;
};

Outcome WritePort(const std::string& dos, const char* value = "3") {
  SetLastError(0);
  const BOOL written = WritePrivateProfileStringA("Plotter Settings", "Port", value, dos.c_str());
  return {written, GetLastError()};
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
      outcome = WritePort(dos, value);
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

struct IdentityCase {
  const char* name;
  Runner runner;
  bool needsRoot;
  /// Puts something in kelto.ini's place; may skip the test.
  void (*arrange)(const ScratchDir&);
  DWORD error;  // 0: the write succeeds
  Inode inode;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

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
       if (!Shell("setfacl -m u:4001:rw,g::r,m::rw '" + Kelto(d) + "' 2>/dev/null")) {
         GTEST_SKIP() << "setfacl unavailable or no ACLs here";
       }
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
       SetInodeFlag(Kelto(d), FS_APPEND_FL, true);
     },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"ImmutableIsRefused", Runner::kSelf, true,
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", kOld);
       SetInodeFlag(Kelto(d), FS_IMMUTABLE_FL, true);
     },
     ERROR_ACCESS_DENIED, Inode::kKept},
    {"CreatedUnderUmask0277StaysWritable", Runner::kSelf, false,
     [](const ScratchDir&) { umask(0277); }, 0, Inode::kCreated},
    {"CreatedWithTheDirectoryDefaultAcl", Runner::kSelf, false,
     [](const ScratchDir& d) {
       if (!Shell("setfacl -d -m u:4001:rw '" + d.Native() + "' 2>/dev/null")) {
         GTEST_SKIP() << "setfacl unavailable or no ACLs here";
       }
     },
     0, Inode::kCreated},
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
    chmod(dir_.Native().c_str(), 0755);
    SetInodeFlag(Kelto(dir_), FS_APPEND_FL | FS_IMMUTABLE_FL, false);
  }

  std::set<std::string> Entries() const { return dir_.Entries(); }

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

  const Outcome outcome = WriteAs(c.runner, dos);
  const Identity after = IdentityOf(kelto);

  if (c.error != 0) {
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after, before);
    if (S_ISREG(before.mode)) {
      EXPECT_EQ(dir_.ReadFile("kelto.ini"), kOld);
    }
  } else {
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
      EXPECT_EQ(dir_.ReadFile("kelto.ini"), kNew);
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
