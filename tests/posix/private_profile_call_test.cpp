// What the POSIX profile service makes of a call: where a bare file name
// lies, and the last error a successful write leaves.
#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"
#include "platform/win32_api.h"

namespace {

// The scratch directory is C:\scratch; its sibling is C:\windows.
class ProfileServiceCallTest : public ::testing::Test {
 protected:
  ProfileServiceCallTest() { dir.MakeDirectory("../windows"); }
  ScratchDir dir;
};

TEST_F(ProfileServiceCallTest, BareFileNameLiesInTheWindowsDirectory) {
  ASSERT_TRUE(WritePrivateProfileStringA("S", "Port", "3", "win1.tmp"));
  EXPECT_EQ(dir.ReadFile("../windows/win1.tmp"), "[S]\r\nPort=3\r\n");
  EXPECT_EQ(dir.ReadFile("win1.tmp"), "");
  EXPECT_NE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, "win1.tmp"), FALSE);
}

// Windows leaves the error of its first, failed open after creating the
// file. Wine leaves other errors, so this holds for the POSIX build only.
TEST_F(ProfileServiceCallTest, CreatingTheFileLeavesFileNotFound) {
  SetLastError(0);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "Port", "3", dir.Dos("kelto.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "[S]\r\nPort=3\r\n");
}

}  // namespace
