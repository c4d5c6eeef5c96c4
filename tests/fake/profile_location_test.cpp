#include "profile/profile_location.h"

#include <string>

#include "tests/fake/fake_fixture.h"

namespace {

struct LocationCase {
  const char* name;
  const char* windowsDirectory;
  const char* systemDirectory;
  const char* existing;  // path whose attributes are `attributes`, or null
  DWORD attributes;
  const char* expected;
};

const LocationCase kLocationCases[] = {
    {"SystemFolderExists", "C:\\WINDOWS", "C:\\WINDOWS\\system32",
     "C:\\WINDOWS\\System\\", FILE_ATTRIBUTE_DIRECTORY,
     "C:\\WINDOWS\\System\\kelto.ini"},
    {"NoSystemFolder", "C:\\WINNT", "C:\\WINNT\\system32", nullptr, 0,
     "C:\\WINNT\\system32\\kelto.ini"},
    {"SystemIsAFile", "C:\\WINDOWS", "C:\\WINDOWS\\system32",
     "C:\\WINDOWS\\System\\", FILE_ATTRIBUTE_NORMAL,
     "C:\\WINDOWS\\system32\\kelto.ini"},
    {"DriveRoot", "D:\\", "D:\\system32", "D:\\System\\",
     FILE_ATTRIBUTE_DIRECTORY, "D:\\System\\kelto.ini"},
    {"ReadOnlySystemFolder", "C:\\WINDOWS", "C:\\WINDOWS\\system32",
     "C:\\WINDOWS\\System\\", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY,
     "C:\\WINDOWS\\System\\kelto.ini"},
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class ProfileLocationTest : public FakeWin32Test,
                            public ::testing::WithParamInterface<LocationCase> {};

TEST_P(ProfileLocationTest, PrefersTheSystemFolderOfTheWindowsDirectory) {
  const LocationCase& c = GetParam();
  fake.windowsDirectory = c.windowsDirectory;
  fake.systemDirectory = c.systemDirectory;
  if (c.existing) fake.attributes[c.existing] = c.attributes;

  EXPECT_EQ(ResolveProfilePath(), c.expected);
  // The folder is tested exactly once, as "<Windows directory>\System\".
  const std::string tested = std::string(c.windowsDirectory) +
                             (std::string(c.windowsDirectory).back() == '\\' ? "" : "\\") +
                             "System\\";
  EXPECT_EQ(fake.calls[1], "GetFileAttributesA(" + tested + ")");
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileLocationTest,
                         ::testing::ValuesIn(kLocationCases),
                         [](const auto& info) { return info.param.name; });

using ResolveProfilePathTest = FakeWin32Test;

TEST_F(ResolveProfilePathTest, QueriesShareOneBufferAndClaimOneCharacterLess) {
  EXPECT_EQ(ResolveProfilePath(), "C:\\WINDOWS\\system32\\kelto.ini");
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"GetWindowsDirectoryA(255)",
                                      "GetFileAttributesA(C:\\WINDOWS\\System\\)",
                                      "GetSystemDirectoryA(255)"}));
}

TEST_F(ResolveProfilePathTest, SystemFolderWinsOverAnExistingFileInTheSystemDirectory) {
  fake.attributes["C:\\WINDOWS\\System\\"] = FILE_ATTRIBUTE_DIRECTORY;
  fake.attributes["C:\\WINDOWS\\system32\\kelto.ini"] = FILE_ATTRIBUTE_NORMAL;
  EXPECT_EQ(ResolveProfilePath(), "C:\\WINDOWS\\System\\kelto.ini");
  EXPECT_EQ(fake.calls.size(), 2u);  // the system directory is never asked
}

TEST_F(ResolveProfilePathTest, FailedQueriesLeaveTheBufferAsItWas) {
  fake.directoryQueriesFail = true;
  EXPECT_EQ(ResolveProfilePath(), "\\kelto.ini");
  EXPECT_EQ(fake.calls[1], "GetFileAttributesA(\\System\\)");
}

TEST_F(ResolveProfilePathTest, TooLongAWindowsDirectoryLeavesTheTextEmpty) {
  fake.windowsDirectory = "C:\\" + std::string(252, 'W');  // 255 characters
  fake.systemDirectory = "C:\\S";
  EXPECT_EQ(ResolveProfilePath(), "C:\\S\\kelto.ini");
  EXPECT_EQ(fake.calls[1], "GetFileAttributesA(\\System\\)");
}

TEST_F(ResolveProfilePathTest, FallbackKeepsWhatTheFirstQueryLeftWhenTheSecondFails) {
  fake.systemDirectory = "C:\\" + std::string(300, 'S');
  EXPECT_EQ(ResolveProfilePath(), "C:\\WINDOWS\\kelto.ini");
}

}  // namespace
