// How a write lands where the system gets in its way: an unnamed file that
// cannot be named (no /proc, no privilege: ENOENT) falls back as other
// refusals do; a leftover of the temporary's name that cannot be removed
// neither changes the path a write takes nor fails it, and is named on
// stderr, once a process; a FIFO or a link at the spare name is removed,
// never opened or followed; with both names taken a write never waits for
// them: it edits in place, names a new file directly, or is refused at
// once; a name that leads to another file once the write has landed gets
// the write made again in that file; a file system that shuts down at the
// folder's sync, which then still returns 0, fails the write.
#include "platform/posix/files/file_landing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <set>
#include <string>

#include "platform/posix/files/profile_lock.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/posix/files/system_call_script.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kOld[] = "[Plotter Settings]\r\nPort=1\r\n";
const char kWritten[] = "[Plotter Settings]\r\nPort=3\r\n";

class LandingEdgesTest : public ::testing::Test {
 protected:
  BOOL WritePort() {
    return WritePrivateProfileStringA("Plotter Settings", "Port", "3",
                                      dir_.Dos("kelto.ini").c_str());
  }
  ino_t Inode() const {
    struct stat info;
    return stat(dir_.Native("kelto.ini").c_str(), &info) == 0 ? info.st_ino : 0;
  }

  ScratchDir dir_;
};

/// Linking an unnamed file fails as without /proc and without privilege.
int LinkWithoutProc(int fromDir, const char* from, int toDir, const char* to, int flags) {
  if ((flags & (AT_SYMLINK_FOLLOW | AT_EMPTY_PATH)) != 0) {
    errno = ENOENT;
    return -1;
  }
  return linkat(fromDir, from, toDir, to, flags);
}

/// Opening an unnamed file fails as on a file system without them.
int OpenWithoutUnnamedFiles(int dirFd, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return openat(dirFd, path, flags, mode);
}

TEST_F(LandingEdgesTest, UnnamedFileThatCannotBeNamedEditsInPlace) {
  dir_.WriteFile("kelto.ini", kOld);
  const ino_t inode = Inode();
  SystemCallScript script;
  SystemCalls().linkat = LinkWithoutProc;
  ASSERT_TRUE(WritePort());
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), kWritten);
  EXPECT_EQ(Inode(), inode);
}

TEST_F(LandingEdgesTest, NewFileWhoseUnnamedFileCannotBeNamedIsMadeThroughANamedOne) {
  SystemCallScript script;
  SystemCalls().linkat = LinkWithoutProc;
  ASSERT_TRUE(WritePort());
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "[Plotter Settings]\r\nPort=3\r\n");
  EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"kelto.ini"}));
}

struct LeftoverCase {
  const char* name;
  bool exists;     // kelto.ini before the write
  bool unnamed;    // the file system offers unnamed files
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

const LeftoverCase kLeftoverCases[] = {
    {"ReplaceThroughAnUnnamedFile", true, true},
    {"ReplaceThroughANamedFile", true, false},
    {"NewFileThroughAnUnnamedFile", false, true},
    {"NewFileThroughANamedFile", false, false},
};

class UnremovableLeftoverTest : public LandingEdgesTest,
                                public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(UnremovableLeftoverTest, TakesTheSamePathAndSaysWhatIsInTheWay) {
  // A folder of the temporary's name: unlink cannot remove it.
  dir_.MakeDirectory(".kelto.ini.pending");
  if (GetParam().exists) dir_.WriteFile("kelto.ini", kOld);
  const ino_t inode = Inode();
  SystemCallScript script;
  if (!GetParam().unnamed) SystemCalls().openat = OpenWithoutUnnamedFiles;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(WritePort());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "plotter-setup: cannot remove '" + dir_.Native() +
                      "/.kelto.ini.pending', left in the way of writing kelto.ini: Is a "
                      "directory\n");
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), kWritten);
  if (GetParam().exists) {
    EXPECT_NE(Inode(), inode) << "edited in place, not replaced";
  }
  EXPECT_EQ(dir_.Entries(), (std::set<std::string>{".kelto.ini.pending", "kelto.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Paths, UnremovableLeftoverTest, ::testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-only file system refuses to unlink a name it lacks, with EROFS:
// nothing is in the way then, and nothing is said of it.
TEST_F(LandingEdgesTest, SaysNothingOfALeftoverThatIsNotThere) {
  dir_.WriteFile("kelto.ini", kOld);
  SystemCallScript script;
  SystemCalls().unlinkat = [](int, const char*, int) {
    errno = EROFS;
    return -1;
  };
  testing::internal::CaptureStderr();
  WritePort();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

/// What stands at the spare of the temporary's name, behind a folder at
/// the name itself.
enum class Spare { kFifo, kLinkToAFile, kFolder };

struct SpareCase {
  const char* name;
  Spare spare;
  bool exists;
  bool unnamed;
  const char* refusal;  // TakeFailureCause().text after the folder's path; none: written
  bool replaced;
};

void PrintTo(const SpareCase& c, std::ostream* os) { *os << c.name; }

const SpareCase kSpareCases[] = {
    {"FifoIsRemovedUnopened", Spare::kFifo, true, true, nullptr, true},
    {"LinkIsRemovedUnfollowed", Spare::kLinkToAFile, true, true, nullptr, true},
    {"BothTakenNewFileTakesItsNameUnnamed", Spare::kFolder, false, true, nullptr, false},
    {"BothTakenFileIsEditedInPlace", Spare::kFolder, true, true, nullptr, false},
    {"BothTakenFileWithoutUnnamedFilesIsEditedInPlace", Spare::kFolder, true, false, nullptr,
     false},
    {"BothTakenNewFileWithoutUnnamedFilesIsRefusedAtOnce", Spare::kFolder, false, false,
     "/kelto.ini': .kelto.ini.pending and .kelto.ini.pending~ are in the way of its temporary "
     "file (move them away, then run again)",
     false},
};

class SpareNameTest : public LandingEdgesTest, public ::testing::WithParamInterface<SpareCase> {};

TEST_P(SpareNameTest, NeverWaitsOpensOrFollowsWhatStandsThere) {
  const SpareCase& c = GetParam();
  dir_.MakeDirectory(".kelto.ini.pending");
  dir_.WriteFile("victim", kOld);
  const std::string spare = dir_.Native(".kelto.ini.pending~");
  switch (c.spare) {
    case Spare::kFifo: ASSERT_EQ(mkfifo(spare.c_str(), 0666), 0); break;
    case Spare::kLinkToAFile: ASSERT_EQ(symlink("victim", spare.c_str()), 0); break;
    case Spare::kFolder: dir_.MakeDirectory(".kelto.ini.pending~"); break;
  }
  if (c.exists) dir_.WriteFile("kelto.ini", kOld);
  const ino_t inode = Inode();
  // A write that took a name in the way for a rival's new file would try
  // again until the lock's patience ran out.
  SetLockPatience({std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)});
  SystemCallScript script;
  if (!c.unnamed) SystemCalls().openat = OpenWithoutUnnamedFiles;
  testing::internal::CaptureStderr();
  const BOOL written = WritePort();
  WritePort();  // a run's next write says nothing again
  const std::string said = testing::internal::GetCapturedStderr();
  SetLockPatience({});

  std::string lines = "plotter-setup: cannot remove '" + dir_.Native() +
                      "/.kelto.ini.pending', left in the way of writing kelto.ini: Is a "
                      "directory\n";
  std::set<std::string> left = {".kelto.ini.pending", "victim"};
  if (c.spare == Spare::kFolder) {
    lines += "plotter-setup: cannot remove '" + dir_.Native() +
             "/.kelto.ini.pending~', left in the way of writing kelto.ini: Is a directory\n";
    left.insert(".kelto.ini.pending~");
  }
  EXPECT_EQ(said, lines);
  EXPECT_EQ(dir_.ReadFile("victim"), kOld);
  if (c.refusal) {
    EXPECT_FALSE(written);
    EXPECT_EQ(TakeFailureCause().text, "cannot create '" + dir_.Native() + c.refusal);
  } else {
    EXPECT_TRUE(written) << TakeFailureCause().text;
    EXPECT_EQ(dir_.ReadFile("kelto.ini"), kWritten);
    left.insert("kelto.ini");
    if (c.exists) {
      EXPECT_EQ(Inode() != inode, c.replaced);
    }
  }
  EXPECT_EQ(dir_.Entries(), left);
}

INSTANTIATE_TEST_SUITE_P(Paths, SpareNameTest, ::testing::ValuesIn(kSpareCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwapCase {
  const char* name;
  bool exists;
  bool secondLink;  // kelto.ini has a second name: edited in place
  SystemCall last;  // the write's last step: the name changes just before it
  int occurrence;
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

const SwapCase kSwapCases[] = {
    {"Replace", true, false, SystemCall::kFsync, 2},       // the folder's sync after the rename
    {"EditInPlace", true, true, SystemCall::kFdatasync, 2},  // the edit's sync, after the journal's
    {"NewFile", false, false, SystemCall::kFsync, 2},      // the folder's sync after the link
};

class NameSwappedTest : public LandingEdgesTest,
                        public ::testing::WithParamInterface<SwapCase> {};

TEST_P(NameSwappedTest, WriteLandsInTheFileTheNameLeadsTo) {
  if (GetParam().exists) dir_.WriteFile("kelto.ini", kOld);
  if (GetParam().secondLink) {
    ASSERT_EQ(link(dir_.Native("kelto.ini").c_str(), dir_.Native("second").c_str()), 0);
  }
  dir_.WriteFile("other", "[Other]\r\nx=1\r\n");
  SystemCallScript script;
  script.At(GetParam().last, GetParam().occurrence, [&] {
    ASSERT_EQ(rename(dir_.Native("other").c_str(), dir_.Native("kelto.ini").c_str()), 0);
  });
  ASSERT_TRUE(WritePort());
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "[Other]\r\nx=1\r\n[Plotter Settings]\r\nPort=3\r\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, NameSwappedTest, ::testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// Set once the file system has shut down: every later lookup fails.
bool shutDown = false;

int FstatAtAfterShutdown(int dirFd, const char* path, struct stat* info, int flags) {
  if (shutDown) {
    errno = EIO;
    return -1;
  }
  return fstatat(dirFd, path, info, flags);
}

TEST_F(LandingEdgesTest, FileSystemShutDownAtTheFolderSyncFailsTheWrite) {
  dir_.WriteFile("kelto.ini", kOld);
  shutDown = false;
  SystemCallScript script;
  SystemCalls().fstatat = FstatAtAfterShutdown;
  // The folder's sync after the rename returns 0, as xfs's does once shut
  // down, though the rename is lost.
  script.At(SystemCall::kFsync, 2, [] { shutDown = true; });
  EXPECT_FALSE(WritePort());
}

}  // namespace
