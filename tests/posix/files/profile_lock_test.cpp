// The writers' locks: a rival's lock waited for, said, then given up on;
// the root of the file system found for files whose names lock apart.
#include "platform/posix/files/profile_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n";

TEST(ProfileLockTest, RivalLockIsWaitedForThenGivesUpWithSharingViolation) {
  using std::chrono::milliseconds;
  ScratchDir dir;
  SetLockPatience({milliseconds(50), milliseconds(300)});
  dir.WriteFile("kelto.ini", kOld);
  const int rival = open(dir.Native().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(rival, LOCK_EX), 0);

  testing::internal::CaptureStderr();
  SetLastError(0);
  const BOOL written = WritePrivateProfileStringA("Plotter Settings", "Port", "3",
                                                  dir.Dos("kelto.ini").c_str());
  const DWORD error = GetLastError();
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string cause = TakeFailureCause().text;
  // The run's next write waits again, and says nothing more.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WritePrivateProfileStringA("Plotter Settings", "Rotate", "0",
                                          dir.Dos("kelto.ini").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  TakeFailureCause();
  close(rival);
  SetLockPatience({});

  EXPECT_FALSE(written);
  EXPECT_EQ(error, 32u);  // ERROR_SHARING_VIOLATION
  EXPECT_EQ(said, "plotter-setup: waiting for another program to finish writing '" +
                      dir.Native("kelto.ini") + "'...\n");
  EXPECT_EQ(cause, "cannot lock '" + dir.Native("kelto.ini") +
                       "': another program holds its lock (let that program finish, then run "
                       "again)");
  EXPECT_EQ(dir.ReadFile("kelto.ini"), kOld);
  EXPECT_TRUE(WritePrivateProfileStringA("Plotter Settings", "Port", "3",
                                         dir.Dos("kelto.ini").c_str()))
      << "the lock is free again";
}

TEST(ProfileLockTest, FileSystemRootIsTheTopFolderOfItsDevice) {
  ScratchDir dir;
  const int folder = open(dir.Native().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  FileDescriptor root;
  ASSERT_FALSE(OpenFileSystemRoot(folder, &root));
  close(folder);
  struct stat here, up, scratch;
  ASSERT_EQ(fstat(root.get(), &here), 0);
  ASSERT_EQ(fstatat(root.get(), "..", &up, 0), 0);
  ASSERT_EQ(stat(dir.Native().c_str(), &scratch), 0);
  EXPECT_EQ(here.st_dev, scratch.st_dev);
  EXPECT_TRUE(up.st_dev != here.st_dev || up.st_ino == here.st_ino) << "nothing above it";
}

}  // namespace
