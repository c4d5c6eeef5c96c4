// What the POSIX profile service makes of the arguments of a call: where a
// bare file name lies, and the last error it leaves.
#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "win32_api.h"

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

TEST_F(ProfileServiceCallTest, NullSectionIsNoSuchFile) {
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "Port", "3",
                                          dir.Dos("kelto.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "");
}

// Windows leaves the error of its first, failed open after creating the
// file; writing into a file that exists leaves the last error alone.
TEST_F(ProfileServiceCallTest, CreatingTheFileLeavesFileNotFound) {
  const std::string path = dir.Dos("kelto.ini");
  SetLastError(0);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "Port", "3", path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "RTS", "1", path.c_str()));
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "[S]\r\nPort=3\r\nRTS=1\r\n");
}

}  // namespace
