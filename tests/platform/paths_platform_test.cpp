// The path operations against the platform's own code page and file system.
#include <gtest/gtest.h>

#include "tests/support/path_cases.h"
#include "runtime/paths.h"
#include "tests/support/scratch_dir.h"
#include "platform/win32_api.h"

namespace {

TEST(PathsOnThePlatformTest, SingleByteCasesHold) {
  for (const PathCase& c : kPathCases) {
    if (c.codePage932) continue;  // the platform's code page is single-byte
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IncludeTrailingBackslash(c.path), c.withTrailingBackslash);
    EXPECT_EQ(ExtractFilePath(c.path), c.directoryPart);
    EXPECT_EQ(ExtractFileName(c.path), c.fileName);
  }
}

TEST(PathsOnThePlatformTest, DirectoryExistsForDirectoriesOnly) {
  ScratchDir dir;
  dir.MakeDirectory("System");
  dir.WriteFile("file", "x");
  EXPECT_TRUE(DirectoryExists(dir.Dos("System")));
  EXPECT_TRUE(DirectoryExists(dir.Dos("System") + "\\"));
  EXPECT_TRUE(DirectoryExists(dir.Dos("SYSTEM") + "\\"));  // case does not matter
  EXPECT_FALSE(DirectoryExists(dir.Dos("file")));
  EXPECT_FALSE(DirectoryExists(dir.Dos("file") + "\\"));
  EXPECT_FALSE(DirectoryExists(dir.Dos("missing") + "\\"));
}

}  // namespace
