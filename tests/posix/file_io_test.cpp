// FileBytes, the whole-file read every profile write makes: the bytes come
// back whole whether the file matches the size it was expected at, grew or
// shrank since, and whether the buffer is a fresh one or the pages a
// previous read of the same thread left.
// FollowLinks, by which a write reaches the file behind kelto.ini's links:
// as far as the chain exists, never past the kernel's 40 links, and never
// through another user's link in a world-writable folder, by the kernel's
// rule for such links whatever the system's setting.
#include "platform/posix/files/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/files/system_calls.h"
#include "platform/posix/files/write_error.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Read {
  std::size_t actual;    // the file's size when it is read
  std::size_t expected;  // the size the buffer is made for
};

struct ReadsCase {
  const char* name;
  std::vector<Read> reads;  // one after another in one thread
};

void PrintTo(const ReadsCase& c, std::ostream* os) { *os << c.name; }

const ReadsCase kReadsCases[] = {
    {"EmptyFile", {{0, 0}}},
    {"SizeAsExpected", {{5000, 5000}}},
    {"GrownPastTheBufferSinceItWasSized", {{100000, 10}}},
    {"ShrunkSinceItWasSized", {{10, 100000}}},
    {"GrewSinceItWasSized", {{5000, 1000}}},
    {"GrowingFileReadAgainAndAgain", {{70000, 70000}, {70030, 70030}, {70060, 70060}}},
    {"LargerFileThanTheLastThenSmaller", {{1000, 1000}, {200000, 200000}, {1000, 1000}}},
};

/// `size` bytes that differ from one read to the next, so that bytes left
/// over from an earlier read show.
std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7) % 251);
  return bytes;
}

class FileBytesTest : public ::testing::TestWithParam<ReadsCase> {};

TEST_P(FileBytesTest, ReadsTheWholeFile) {
  ScratchDir dir;
  unsigned seed = 0;
  for (const Read& read : GetParam().reads) {
    SCOPED_TRACE("a file of " + std::to_string(read.actual) + " bytes expected at " +
                 std::to_string(read.expected));
    const std::string written = Bytes(read.actual, ++seed);
    dir.WriteFile("kelto.ini", written);
    const int fd = open(dir.Native("kelto.ini").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileBytes bytes;
    EXPECT_EQ(bytes.ReadAll(fd, read.expected), std::error_code());
    close(fd);
    EXPECT_EQ(bytes.view().size(), read.actual);
    EXPECT_TRUE(bytes.view() == written) << "other bytes than the file's";
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, FileBytesTest, ::testing::ValuesIn(kReadsCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// pread that gives at most 1000 bytes a call, as one a signal cuts short.
ssize_t ThousandBytesAtATime(int fd, void* buffer, std::size_t size, off_t offset) {
  return pread(fd, buffer, std::min<std::size_t>(size, 1000), offset);
}

// Reads cut short before the expected size, or a file shrunk since it was
// sized, are read on to the end.
TEST(FileBytesShortReadTest, ReadsOnPastReadsCutShort) {
  ScratchDir dir;
  const std::string written = Bytes(4500, 1);
  dir.WriteFile("kelto.ini", written);
  const int fd = open(dir.Native("kelto.ini").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  SystemCalls().pread = ThousandBytesAtATime;
  for (const std::size_t expected : {std::size_t{4500}, std::size_t{9000}}) {
    FileBytes bytes;
    EXPECT_EQ(bytes.ReadAll(fd, expected), std::error_code());
    EXPECT_TRUE(bytes.view() == written) << "expected at " << expected;
  }
  SystemCalls() = SystemCallsOfTheSystem();
  close(fd);
}

TEST(FileBytesFailureTest, ReportsTheErrorOfTheRead) {
  ScratchDir dir;
  const int fd = open(dir.Native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileBytes bytes;
  EXPECT_EQ(bytes.ReadAll(fd, 0), std::errc::is_a_directory);
  close(fd);
}

// A write's own reads leave the file's access time alone where the kernel
// lets this process ask that, and the file opens all the same where not.
TEST(OpenToEditTest, LeavesTheAccessTimeAloneWhereItMay) {
  ScratchDir dir;
  dir.WriteFile("kelto.ini", "x");
  const FileDescriptor folder(open(dir.Native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const FileDescriptor own(OpenToEdit(folder.get(), "kelto.ini"));
  ASSERT_TRUE(own.valid());
  EXPECT_NE(fcntl(own.get(), F_GETFL) & O_NOATIME, 0);
  // Neither the owner nor allowed to act for one: EPERM, for O_NOATIME only.
  SystemCalls().openat = [](int dirFd, const char* path, int flags, mode_t mode) {
    if ((flags & O_NOATIME) != 0) {
      errno = EPERM;
      return -1;
    }
    return openat(dirFd, path, flags, mode);
  };
  const FileDescriptor other(OpenToEdit(folder.get(), "kelto.ini"));
  SystemCalls() = SystemCallsOfTheSystem();
  ASSERT_TRUE(other.valid());
  EXPECT_EQ(fcntl(other.get(), F_GETFL) & (O_NOATIME | O_ACCMODE), O_RDWR);
}

struct RuleCase {
  const char* name;
  uid_t follower;
  uid_t linkOwner;
  mode_t folderMode;
  uid_t folderOwner;
  bool allowed;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

const RuleCase kRuleCases[] = {
    {"OwnLink", 1000, 1000, 01777, 0, true},
    {"LinkOfTheFolderOwner", 1000, 1001, 01777, 1001, true},
    {"FolderNotSticky", 0, 1001, 0777, 0, true},
    {"FolderNotWorldWritable", 0, 1001, 01775, 0, true},
    {"RootFollowingAnotherUsersLink", 0, 1001, 01777, 0, false},
    {"UserFollowingAnotherUsersLink", 1000, 1001, 01777, 0, false},
    {"UserFollowingRootsLinkInHisOwnFolder", 1000, 0, 01777, 1000, false},
};

class ProtectedLinksTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ProtectedLinksTest, FollowsAsTheKernelWould) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(ProtectedLinksAllow(c.follower, c.linkOwner, c.folderMode, c.folderOwner), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Rule, ProtectedLinksTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// Makes `count` links from `first` on: link1 -> link2 -> ... -> `last`.
void Chain(const ScratchDir& dir, int count, const std::string& last) {
  for (int i = 1; i <= count; ++i) {
    const std::string to = i == count ? last : "link" + std::to_string(i + 1);
    ASSERT_EQ(symlink(to.c_str(), dir.Native("link" + std::to_string(i)).c_str()), 0);
  }
}

struct FollowCase {
  const char* name;
  void (*arrange)(const ScratchDir&);
  const char* reached;  // the name FollowLinks("link1") gives, in the directory
  int error;            // an errno value, or 0
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

const FollowCase kFollowCases[] = {
    {"NoLink", [](const ScratchDir& d) { d.WriteFile("link1", "x"); }, "link1", 0},
    {"ChainToAFile",
     [](const ScratchDir& d) {
       d.MakeDirectory("real");
       d.WriteFile("real/kelto.ini", "x");
       Chain(d, 2, "real/kelto.ini");
     },
     "real/kelto.ini", 0},
    {"DanglingLinkLeadsToTheMissingName", [](const ScratchDir& d) { Chain(d, 1, "missing.ini"); },
     "missing.ini", 0},
    {"FortyLinksAreFollowed",
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", "x");
       Chain(d, 40, "kelto.ini");
     },
     "kelto.ini", 0},
    {"FortyOneLinksAreTooMany",
     [](const ScratchDir& d) {
       d.WriteFile("kelto.ini", "x");
       Chain(d, 41, "kelto.ini");
     },
     "link41", ELOOP},
    {"LoopIsTooManyLevels", [](const ScratchDir& d) { Chain(d, 2, "link1"); }, "link1", ELOOP},
};

class FollowLinksTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowLinksTest, ReachesTheEndOfTheChainOrSaysWhyNot) {
  const FollowCase& c = GetParam();
  ScratchDir dir;
  c.arrange(dir);
  const FollowedLinks followed = FollowLinks(dir.Native("link1"));
  EXPECT_EQ(followed.path, dir.Native(c.reached));
  EXPECT_EQ(followed.error.value(), c.error) << followed.error.message();
  EXPECT_EQ(followed.why, "");
}

INSTANTIATE_TEST_SUITE_P(Chains, FollowLinksTest, ::testing::ValuesIn(kFollowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FollowLinksTest, LinkOfAnotherUserInAWorldWritableFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root";
  ScratchDir dir;
  dir.WriteFile("victim", "x");
  dir.MakeDirectory("shared");
  ASSERT_EQ(chmod(dir.Native("shared").c_str(), 01777), 0);
  const std::string link = dir.Native("shared/kelto.ini");
  ASSERT_EQ(symlink("../victim", link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), 4001, 4001), 0);
  const FollowedLinks followed = FollowLinks(link);
  EXPECT_EQ(followed.path, link);
  EXPECT_EQ(followed.error, WriteRefusal::kLinkNotFollowed);
  const std::string shared = std::filesystem::canonical(dir.Native("shared")).string();
  EXPECT_EQ(followed.why, "'" + shared + "/kelto.ini' is a link in the world-writable folder '" +
                              shared + "' that belongs to user 4001, not to you or the folder's owner: it "
                              "is not followed");
}

}  // namespace
