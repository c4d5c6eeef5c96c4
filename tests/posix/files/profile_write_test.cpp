// The protocol of a write around its landing: the name checked again once
// the file is locked, a name that keeps changing given up on, the flush;
// what a run's writes keep from one to the next, and what lets it go.
#include "platform/posix/files/profile_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "platform/posix/files/profile_lock.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/posix/files/system_call_script.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n";

class ProfileWriteTest : public ::testing::Test {
 public:
  BOOL Write(const std::string& name = "kelto.ini", const char* key = "Port",
             const char* value = "3") {
    SetLastError(0);
    return WritePrivateProfileStringA("Plotter Settings", key, value, dir_.Dos(name).c_str());
  }
  BOOL Commit(const std::string& name) {
    return WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir_.Dos(name).c_str());
  }

 protected:
  /// A rival that ignores the lock puts a file of its own in the name's place.
  void ReplaceByRival() {
    dir_.WriteFile("rival.ini", "[Rival]\r\nKept=1\r\n");
    ASSERT_EQ(std::rename(dir_.Native("rival.ini").c_str(), dir_.Native("kelto.ini").c_str()), 0);
  }

  ScratchDir dir_;
};

// Between opening the file and holding its lock, the name may come to lead
// elsewhere: the write must land in the file the name leads to now.
TEST_F(ProfileWriteTest, NameIsCheckedAgainOnceTheFileIsLocked) {
  dir_.WriteFile("kelto.ini", kOld);
  SystemCallScript script;
  script.At(SystemCall::kFlock, 2, [this] { ReplaceByRival(); });  // 1: the folder's lock
  ASSERT_TRUE(Write());
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "[Rival]\r\nKept=1\r\n[Plotter Settings]\r\nPort=3\r\n");
}

TEST_F(ProfileWriteTest, NameThatKeepsChangingIsGivenUpOn) {
  dir_.WriteFile("kelto.ini", kOld);
  // The writer tries again for as long as it would wait for a lock.
  SetLockPatience({std::chrono::milliseconds(1000), std::chrono::milliseconds(50)});
  SystemCallScript script;
  for (int lock = 2; lock <= 2000; ++lock) {
    script.At(SystemCall::kFlock, lock, [this] { ReplaceByRival(); });
  }
  EXPECT_FALSE(Write());
  SetLockPatience({});
  EXPECT_EQ(GetLastError(), 32u);  // ERROR_SHARING_VIOLATION
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "[Rival]\r\nKept=1\r\n");
  EXPECT_EQ(TakeFailureCause().text, "cannot write '" + dir_.Native("kelto.ini") +
                                    "': another program keeps replacing it (stop that program, "
                                    "then run again)");
}

TEST_F(ProfileWriteTest, FlushSyncsTheFileAlone) {
  ASSERT_TRUE(Write());
  SystemCallScript script;
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir_.Dos("kelto.ini").c_str()));
  EXPECT_EQ(script.Count(SystemCall::kFsync), 1) << "each write has synced the folder";
}

TEST_F(ProfileWriteTest, FlushFailsWhereTheDiskFailsAfterTheLastWrite) {
  ASSERT_TRUE(Write());
  SystemCallScript script;
  script.Fail(SystemCall::kOpen, 1, EIO);  // as once xfs has shut down
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir_.Dos("kelto.ini").c_str()));
}

// What a run keeps from one write to the next changes nothing in how each
// lands: a file of one name is replaced by each.
TEST_F(ProfileWriteTest, EachWriteOfARunReplacesAFileOfOneName) {
  dir_.WriteFile("kelto.ini", kOld);
  // Each copy is made while the file it replaces is open: the two inode
  // numbers differ, though a later copy may take an earlier one's.
  struct stat before;
  ASSERT_EQ(stat(dir_.Native("kelto.ini").c_str(), &before), 0);
  for (const char* value : {"3", "4", "5"}) {
    ASSERT_TRUE(Write("kelto.ini", "Port", value));
    struct stat after;
    ASSERT_EQ(stat(dir_.Native("kelto.ini").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "Port=" << value << " was not a replace";
    before = after;
  }
  ASSERT_TRUE(Commit("kelto.ini"));
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "; plotter\r\n[Plotter Settings]\r\nPort=5\r\n");
}

/// Sets or clears the append-only flag of the folder `path`; false where it
/// cannot (no privilege, or a file system without it).
bool SetAppendOnly(const std::string& path, bool on) {
  const FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  long flags = 0;
  if (!folder.valid() || ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  return ioctl(folder.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// A folder made append-only after the run's first replace is seen by the
// next write, which edits the file in place instead of leaving a copy there
// that nothing could remove.
TEST_F(ProfileWriteTest, FolderMadeAppendOnlyBetweenWritesIsEditedInPlace) {
  dir_.MakeDirectory("room");
  dir_.WriteFile("room/kelto.ini", kOld);
  ASSERT_TRUE(Write("room\\kelto.ini", "Port", "3"));
  struct stat replaced;
  ASSERT_EQ(stat(dir_.Native("room/kelto.ini").c_str(), &replaced), 0);
  if (!SetAppendOnly(dir_.Native("room"), true)) GTEST_SKIP() << "cannot make a folder append-only";
  const BOOL written = Write("room\\kelto.ini", "Rotate", "0");
  const BOOL committed = Commit("room\\kelto.ini");
  struct stat edited;
  const int looked = stat(dir_.Native("room/kelto.ini").c_str(), &edited);
  ASSERT_TRUE(SetAppendOnly(dir_.Native("room"), false));
  EXPECT_TRUE(written);
  EXPECT_TRUE(committed);
  ASSERT_EQ(looked, 0);
  EXPECT_EQ(edited.st_ino, replaced.st_ino);
  EXPECT_EQ(dir_.ReadFile("room/kelto.ini"),
            "; plotter\r\n[Plotter Settings]\r\nPort=3\r\nRotate=0\r\n");
  std::set<std::string> inRoom;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Native("room"))) {
    inRoom.insert(entry.path().filename().string());
  }
  EXPECT_EQ(inRoom, std::set<std::string>{"kelto.ini"});
}

/// Whether another open of `path` may take its lock at once.
bool LockIsFree(const std::string& path) {
  const FileDescriptor other(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return other.valid() && flock(other.get(), LOCK_EX | LOCK_NB) == 0;
}

struct RunEnd {
  const char* name;
  std::function<void(ProfileWriteTest*)> end;  // ends the run that wrote room/kelto.ini
};

void PrintTo(const RunEnd& end, std::ostream* out) { *out << end.name; }

class RunLocksTest : public ProfileWriteTest, public ::testing::WithParamInterface<RunEnd> {};

// A run keeps the folder's lock, and the file's while it edits the file in
// place, from one write to the next; what ends its writes lets both go, so
// that none outlasts a run that stops writing to tell the user why.
TEST_P(RunLocksTest, KeepsItsLocksUntilItsWritesEnd) {
  dir_.MakeDirectory("room");
  dir_.WriteFile("room/kelto.ini", kOld);
  ASSERT_EQ(link(dir_.Native("room/kelto.ini").c_str(), dir_.Native("second.ini").c_str()), 0);
  ASSERT_TRUE(Write("room\\kelto.ini"));
  EXPECT_FALSE(LockIsFree(dir_.Native("room")));
  EXPECT_FALSE(LockIsFree(dir_.Native("room/kelto.ini")));
  GetParam().end(this);
  EXPECT_TRUE(LockIsFree(dir_.Native("room")));
  EXPECT_TRUE(LockIsFree(dir_.Native("room/kelto.ini")));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunLocksTest,
    ::testing::Values(
        RunEnd{"Commit", [](ProfileWriteTest* t) { ASSERT_TRUE(t->Commit("room\\kelto.ini")); }},
        RunEnd{"FailedWrite",
               [](ProfileWriteTest* t) {
                 SystemCallScript script;
                 script.Fail(SystemCall::kPwritev, 1, EIO);  // the journal's record
                 ASSERT_FALSE(t->Write("room\\kelto.ini", "Rotate", "0"));
                 TakeFailureCause();
               }},
        RunEnd{"WriteToAnotherFile",
               [](ProfileWriteTest* t) { ASSERT_TRUE(t->Write("other.ini")); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A child forked between two writes shares the locks of its parent's run,
// and so holds none: its own write waits for them like any other writer's.
TEST_F(ProfileWriteTest, ForkedChildTakesLocksOfItsOwn) {
  dir_.WriteFile("kelto.ini", kOld);
  ASSERT_TRUE(Write("kelto.ini", "Port", "3"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetLockPatience({std::chrono::milliseconds(1000), std::chrono::milliseconds(50)});
    _exit(Write("kelto.ini", "Rotate", "0") ? 0 : GetLastError() == 32 ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(Commit("kelto.ini"));
  EXPECT_EQ(status, 1 << 8) << "not refused for the lock its parent holds";  // exit 1
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n");
}

struct RivalBetweenWrites {
  const char* name;
  std::function<void(const ScratchDir&)> act;
  const char* atThePath;   // room/kelto.ini after the run's second write
  const char* elsewhere;   // the file it left, where it was moved
  bool confirmed;          // whether the commit finds the first write's value at the path
};

void PrintTo(const RivalBetweenWrites& rival, std::ostream* out) { *out << rival.name; }

class BetweenWritesTest : public ProfileWriteTest,
                          public ::testing::WithParamInterface<RivalBetweenWrites> {};

// What a program does between two writes of a run, where the locks it
// ignores cannot stop it: the second write still lands in the file the path
// leads to then, and leaves the one it held alone; the commit says whether
// the first write's value is still found there.
TEST_P(BetweenWritesTest, NextWriteLandsWhereThePathLeadsNow) {
  dir_.MakeDirectory("room");
  dir_.WriteFile("room/kelto.ini", kOld);
  ASSERT_EQ(link(dir_.Native("room/kelto.ini").c_str(), dir_.Native("second.ini").c_str()), 0);
  ASSERT_TRUE(Write("room\\kelto.ini"));
  GetParam().act(dir_);
  ASSERT_TRUE(Write("room\\kelto.ini", "Rotate", "0"));
  EXPECT_EQ(Commit("room\\kelto.ini"), GetParam().confirmed);
  TakeFailureCause();
  EXPECT_EQ(dir_.ReadFile("room/kelto.ini"), GetParam().atThePath);
  EXPECT_EQ(dir_.ReadFile("second.ini"), GetParam().elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    Rivals, BetweenWritesTest,
    ::testing::Values(
        RivalBetweenWrites{
            "FileReplaced",
            [](const ScratchDir& dir) {
              dir.WriteFile("rival.ini", "[Rival]\r\nKept=1\r\n");
              std::filesystem::rename(dir.Native("rival.ini"), dir.Native("room/kelto.ini"));
            },
            "[Rival]\r\nKept=1\r\n[Plotter Settings]\r\nRotate=0\r\n",
            "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n", false},
        RivalBetweenWrites{
            "FolderMoved",
            [](const ScratchDir& dir) {
              std::filesystem::rename(dir.Native("room"), dir.Native("moved"));
              dir.MakeDirectory("room");
              dir.WriteFile("room/kelto.ini", "[Rival]\r\nKept=1\r\n");
            },
            "[Rival]\r\nKept=1\r\n[Plotter Settings]\r\nRotate=0\r\n",
            "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n", false},
        RivalBetweenWrites{
            "SecondNameRemoved",
            [](const ScratchDir& dir) { std::filesystem::remove(dir.Native("second.ini")); },
            "; plotter\r\n[Plotter Settings]\r\nPort=3\r\nRotate=0\r\n", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
