// The last error the platform's profile service leaves for a call it refuses.
#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"
#include "platform/win32_api.h"

namespace {

class ProfileLastErrorTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(ProfileLastErrorTest, NullSectionIsNoSuchFile) {
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "Port", "3",
                                          dir.Dos("kelto.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "");
}

}  // namespace
