// The table of system calls: a scripted failure or action at one occurrence
// of one kind, EINTR retried, a replaced function reached.
#include "platform/posix/files/system_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tests/posix/files/system_call_script.h"
#include "tests/support/scratch_dir.h"

namespace {

class SystemCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("file", "abc");
    fd_ = open(dir_.Native("file").c_str(), O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { close(fd_); }

  ScratchDir dir_;
  int fd_ = -1;
};

TEST_F(SystemCallsTest, FailsOnlyTheOccurrenceNamed) {
  SystemCallScript script;
  script.Fail(SystemCall::kFsync, 2, EIO);
  EXPECT_EQ(sys::Fsync(fd_), 0);
  errno = 0;
  EXPECT_EQ(sys::Fsync(fd_), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(sys::Fsync(fd_), 0);
  EXPECT_EQ(sys::Fdatasync(fd_), 0) << "another kind counts apart";
  EXPECT_EQ(script.Calls(), (std::vector<SystemCall>{SystemCall::kFsync, SystemCall::kFsync,
                                                      SystemCall::kFsync,
                                                      SystemCall::kFdatasync}));
}

TEST_F(SystemCallsTest, RetriesAnInterruptedCall) {
  SystemCallScript script;
  script.Fail(SystemCall::kPwrite, 1, EINTR);
  script.Fail(SystemCall::kPwrite, 2, EINTR);
  EXPECT_EQ(sys::Pwrite(fd_, "x", 1, 0), 1);
  EXPECT_EQ(script.Count(SystemCall::kPwrite), 3);
  EXPECT_EQ(dir_.ReadFile("file"), "xbc");
}

TEST_F(SystemCallsTest, RunsCodeAtTheInstantOfACall) {
  SystemCallScript script;
  script.At(SystemCall::kFtruncate, 1, [&] { dir_.WriteFile("file", "abcdef"); });
  EXPECT_EQ(sys::Ftruncate(fd_, 4), 0);
  EXPECT_EQ(dir_.ReadFile("file"), "abcd") << "the action came first";
}

TEST_F(SystemCallsTest, ReachesAReplacedFunctionUntilTheScriptEnds) {
  {
    SystemCallScript script;
    SystemCalls().fsync = [](int) {
      errno = ENOSPC;
      return -1;
    };
    EXPECT_EQ(sys::Fsync(fd_), -1);
    EXPECT_EQ(errno, ENOSPC);
  }
  EXPECT_EQ(sys::Fsync(fd_), 0);
}

}  // namespace
