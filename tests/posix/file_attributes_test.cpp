// The file attributes of the POSIX stand-in: a folder, Windows' one
// read-only bit, and the errors of a path that leads nowhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/scratch_dir.h"
#include "platform/win32_api.h"

namespace {

TEST(GetFileAttributesTest, ReportsDirectoriesReadOnlyFilesAndMissingPaths) {
  ScratchDir dir;
  dir.MakeDirectory("System");
  dir.WriteFile("writable", "x");
  dir.WriteFile("readonly", "x");
  chmod(dir.Native("readonly").c_str(), 0444);

  EXPECT_EQ(GetFileAttributesA(dir.Dos("System").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((dir.Dos("system") + "\\").c_str()),
            FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(dir.Dos("writable").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(dir.Dos("readonly").c_str()), FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(GetFileAttributesA(dir.Dos("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA((dir.Dos("writable") + "\\").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(dir.Dos("writable\\below").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
