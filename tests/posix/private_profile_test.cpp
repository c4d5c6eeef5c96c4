// The POSIX profile service on real files, and the links it follows to them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/support/scratch_dir.h"
#include "platform/posix/files/profile_reading.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"

namespace {

namespace fs = std::filesystem;

const char kOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n";

class ProfileServiceTest : public ::testing::Test {
 protected:
  BOOL WritePort(const std::string& name) {
    return WritePrivateProfileStringA("Plotter Settings", "Port", "3",
                                      dir.Dos(name).c_str());
  }
  std::set<std::string> Entries() const { return dir.Entries(); }
  ScratchDir dir;
};

TEST_F(ProfileServiceTest, CreatesAMissingFileWithCrLf) {
  ASSERT_TRUE(WritePort("kelto.ini"));
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "[Plotter Settings]\r\nPort=3\r\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"kelto.ini"});
}

TEST_F(ProfileServiceTest, RefusesWithoutTouchingAnything) {
  struct Refusal {
    const char* name;
    void (*arrange)(const ScratchDir&);
    DWORD error;
  };
  const Refusal refusals[] = {
      {"readonly.ini",  // refused to root too, as Windows refuses administrators
       [](const ScratchDir& d) {
         d.WriteFile("readonly.ini", kOld);
         chmod(d.Native("readonly.ini").c_str(), 0444);
       },
       ERROR_ACCESS_DENIED},
      {"folder.ini", [](const ScratchDir& d) { d.MakeDirectory("folder.ini"); },
       ERROR_ACCESS_DENIED},
      {"missing\\kelto.ini", [](const ScratchDir&) {}, ERROR_PATH_NOT_FOUND},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    r.arrange(dir);
    const auto before = Entries();
    SetLastError(0);
    EXPECT_FALSE(WritePort(r.name));
    EXPECT_EQ(GetLastError(), r.error);
    EXPECT_EQ(Entries(), before);
  }
  EXPECT_EQ(dir.ReadFile("readonly.ini"), kOld);
}

TEST_F(ProfileServiceTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string big = std::string(kOld) + std::string(4096, ';') + "\r\n";
  dir.WriteFile("kelto.ini", big);
  rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const BOOL written = WritePort("kelto.ini");
  const DWORD error = GetLastError();
  setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_FALSE(written);
  EXPECT_EQ(error, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(dir.ReadFile("kelto.ini"), big);
  EXPECT_EQ(Entries(), std::set<std::string>{"kelto.ini"});
}

TEST_F(ProfileServiceTest, KeepsModeAndOwner) {
  dir.WriteFile("kelto.ini", kOld);
  chmod(dir.Native("kelto.ini").c_str(), 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.Native("kelto.ini").c_str(), 1234, 5678), 0);
  }

  ASSERT_TRUE(WritePort("kelto.ini"));
  struct stat info;
  ASSERT_EQ(stat(dir.Native("kelto.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
  }
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n");
}

TEST_F(ProfileServiceTest, FollowsASymbolicLinkAndKeepsIt) {
  dir.MakeDirectory("real");
  dir.WriteFile("real/kelto.ini", kOld);
  fs::create_symlink("real/kelto.ini", dir.Native("kelto.ini"));

  ASSERT_TRUE(WritePort("kelto.ini"));
  EXPECT_TRUE(fs::is_symlink(dir.Native("kelto.ini")));
  EXPECT_EQ(dir.ReadFile("real/kelto.ini"),
            "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"kelto.ini", "real"}));
}

TEST_F(ProfileServiceTest, LinkLoopIsTooManyLevelsOfTheNameGiven) {
  fs::create_symlink("b", dir.Native("kelto.ini"));
  fs::create_symlink("kelto.ini", dir.Native("b"));
  EXPECT_FALSE(WritePort("kelto.ini"));
  EXPECT_EQ(TakeFailureCause().text,
            "cannot look up '" + dir.Native("kelto.ini") + "': Too many levels of symbolic links");
  EXPECT_EQ(Entries(), (std::set<std::string>{"b", "kelto.ini"}));
}

// kelto.ini is a link in a sticky, world-writable folder ("shared") to a
// file of root's beside it: followed only where the kernel would follow it
// with fs.protected_symlinks=1, whatever this machine says.
struct SharedFolderCase {
  const char* name;
  uid_t linkOwner;
  uid_t folderOwner;
  bool followed;
};

void PrintTo(const SharedFolderCase& c, std::ostream* os) { *os << c.name; }

const SharedFolderCase kSharedFolderCases[] = {
    {"AnotherUsersLinkIsNotFollowed", 4001, 0, false},
    {"LinkOfTheFolderOwnerIsFollowed", 4001, 4001, true},
    {"OwnLinkIsFollowed", 0, 4001, true},
};

class SharedFolderLinkTest : public ProfileServiceTest,
                             public ::testing::WithParamInterface<SharedFolderCase> {};

TEST_P(SharedFolderLinkTest, FollowsOnlyWhatTheKernelWouldFollow) {
  const SharedFolderCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "links and folders of another user need root";
  dir.WriteFile("victim.ini", kOld);
  dir.MakeDirectory("shared");
  const std::string shared = dir.Native("shared");
  const std::string link = dir.Native("shared/kelto.ini");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
  ASSERT_EQ(symlink("../victim.ini", link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

  SetLastError(0);
  const BOOL written = WritePort("shared\\kelto.ini");
  EXPECT_TRUE(fs::is_symlink(link));
  if (c.followed) {
    EXPECT_TRUE(written) << TakeFailureCause().text;
    EXPECT_EQ(dir.ReadFile("victim.ini"), "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n");
    return;
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir.ReadFile("victim.ini"), kOld);
  const std::string real = fs::canonical(shared).string();
  const std::string why = "'" + real + "/kelto.ini' is a link in the world-writable folder '" +
                          real + "' that belongs to user 4001, not to you or the folder's owner: it "
                          "is not followed";
  EXPECT_EQ(TakeFailureCause().text, "cannot look up '" + link + "': " + why +
                                    " (if it leads where it should, have it made by you or the "
                                    "folder's owner)");
  const ProfileFileRead read = ReadProfileFile(dir.Dos("shared\\kelto.ini"));
  EXPECT_EQ(read.result, ProfileFileRead::Result::kFailed) << "--check cannot tell";
  EXPECT_EQ(read.bytes, "");
  EXPECT_EQ(read.reason, why);
}

INSTANTIATE_TEST_SUITE_P(Links, SharedFolderLinkTest, ::testing::ValuesIn(kSharedFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The commit fails a run (kProfileCommitFailureFails) only where the disk
// fails: a path no write reached has nothing to commit.
TEST_F(ProfileServiceTest, FlushSucceedsOnAWrittenFileAndWhereNoFileStands) {
  ASSERT_TRUE(WritePort("kelto.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr,
                                         dir.Dos("kelto.ini").c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr,
                                         dir.Dos("none.ini").c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr,
                                         dir.Dos("none\\kelto.ini").c_str()));
}

TEST_F(ProfileServiceTest, FileTooLargeForMemoryIsRefusedUnread) {
  dir.WriteFile("kelto.ini", kOld);
  const off_t huge = off_t{100} << 30;  // sparse: costs no disk
  if (truncate(dir.Native("kelto.ini").c_str(), huge) != 0) GTEST_SKIP() << "no sparse files";
  SetLastError(0);
  EXPECT_FALSE(WritePort("kelto.ini"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(fs::file_size(dir.Native("kelto.ini")), static_cast<std::uintmax_t>(huge));
  EXPECT_EQ(Entries(), std::set<std::string>{"kelto.ini"});
}

}  // namespace
