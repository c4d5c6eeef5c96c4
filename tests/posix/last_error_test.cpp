// The Windows codes the POSIX stand-ins leave for the errno of a failed call.
#include "platform/posix/last_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(LastErrorTest, EachErrnoHasTheWindowsCodeOfTheSameMeaning) {
  const struct {
    int error;
    DWORD expected;
  } kCodes[] = {
      {ENOENT, 2},   {ENOTDIR, 3},      {EMFILE, 4},   {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},    {EISDIR, 5},       {ENOMEM, 8},   {EROFS, 19},  {EIO, 31},
      {ETXTBSY, 32}, {EEXIST, 80},      {EINVAL, 87},  {ENOSPC, 112}, {EDQUOT, 112},
      {EBUSY, 170},  {ENAMETOOLONG, 206}, {EFBIG, 223}, {ELOOP, 1921},
  };
  for (const auto& code : kCodes) {
    EXPECT_EQ(Win32ErrorFromErrno(code.error), code.expected) << std::strerror(code.error);
  }
}

}  // namespace
