#include "runtime/paths.h"

#include "tests/fake/fake_fixture.h"
#include "tests/support/path_cases.h"

namespace {

class PathsTest : public FakeWin32Test,
                  public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathsTest, SplitsAtSeparatorsThatAreWholeCharacters) {
  const PathCase& c = GetParam();
  fake.dbcs932 = c.codePage932;
  EXPECT_EQ(IncludeTrailingBackslash(c.path), c.withTrailingBackslash);
  EXPECT_EQ(ExtractFilePath(c.path), c.directoryPart);
  EXPECT_EQ(ExtractFileName(c.path), c.fileName);
}

INSTANTIATE_TEST_SUITE_P(Table, PathsTest, ::testing::ValuesIn(kPathCases));

using DirectoryExistsTest = FakeWin32Test;

TEST_F(DirectoryExistsTest, OnlyForTheDirectoryBit) {
  fake.attributes = {{"C:\\dir\\", FILE_ATTRIBUTE_DIRECTORY},
                     {"C:\\ro\\", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY},
                     {"C:\\file", FILE_ATTRIBUTE_NORMAL}};
  EXPECT_TRUE(DirectoryExists("C:\\dir\\"));
  EXPECT_TRUE(DirectoryExists("C:\\ro\\"));
  EXPECT_FALSE(DirectoryExists("C:\\file"));
  EXPECT_FALSE(DirectoryExists("C:\\missing\\"));
}

}  // namespace
