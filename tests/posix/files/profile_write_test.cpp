// The protocol of a write around its landing: the name checked again once
// the file is locked, a name that keeps changing given up on, the flush.
#include "platform/posix/files/profile_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/posix/files/profile_lock.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/posix/files/system_call_script.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n";

class ProfileWriteTest : public ::testing::Test {
 protected:
  BOOL Write() {
    SetLastError(0);
    return WritePrivateProfileStringA("Plotter Settings", "Port", "3",
                                      dir_.Dos("kelto.ini").c_str());
  }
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

}  // namespace
