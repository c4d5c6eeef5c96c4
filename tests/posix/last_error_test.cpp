// The Win32 last error of the POSIX stand-ins: the code each errno value
// they meet becomes, and the cause a refused profile write leaves.
#include "platform/posix/last_error.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tests/support/scratch_dir.h"

namespace {

TEST(LastErrorTest, EachErrnoHasTheWindowsCodeOfTheSameMeaning) {
  const struct {
    int error;
    DWORD expected;
  } kCodes[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5},   {EPERM, 5},    {EISDIR, 5},   {ENOMEM, 8},
      {EIO, 31},   {EINVAL, 87}, {ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 223},
      {EROFS, 31},  // the rest are a general failure
  };
  for (const auto& code : kCodes) {
    EXPECT_EQ(Win32ErrorFromErrno(code.error), code.expected) << std::strerror(code.error);
  }
}

TEST(FailureCauseTest, NamesTheRefusedWriteUntilTakenOrReplaced) {
  ScratchDir dir;
  dir.MakeDirectory("kelto.ini");
  dir.MakeDirectory("other.ini");
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", dir.Dos("kelto.ini").c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "V", dir.Dos("other.ini").c_str()));
  // A call that succeeds leaves the cause of the last one that failed.
  EXPECT_TRUE(WritePrivateProfileStringA("S", "K", "V", dir.Dos("third.ini").c_str()));
  const FailureCause cause = TakeFailureCause();
  EXPECT_EQ(cause.kind, FailureCause::Kind::kWriteRefused);
  EXPECT_EQ(cause.text, "cannot write '" + dir.Native("other.ini") +
                            "': Is a directory (a folder stands where the file "
                            "belongs; move it away)");
  EXPECT_FALSE(TakeFailureCause());
}

}  // namespace
