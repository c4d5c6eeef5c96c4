#include "platform/posix/wine/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct SplitCase {
  const char* path;
  char drive;
  std::vector<std::string> components;
  bool trailingSeparator;
};

const SplitCase kSplitCases[] = {
    {"C:\\windows\\System\\kelto.ini", 'c', {"windows", "System", "kelto.ini"}, false},
    {"d:\\", 'd', {}, true},
    {"E:", 'e', {}, false},
    {"C:\\windows\\\\System\\", 'c', {"windows", "System"}, true},
    {"C:/windows/system32", 'c', {"windows", "system32"}, false},
    {"relative\\file", 0, {"relative", "file"}, false},
    {"", 0, {}, false},
};

TEST(SplitDosPathTest, Table) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.path);
    const DosPath split = SplitDosPath(c.path);
    EXPECT_EQ(split.drive, c.drive);
    EXPECT_EQ(split.components, c.components);
    EXPECT_EQ(split.trailingSeparator, c.trailingSeparator);
  }
}

TEST(ProfileFilePathTest, BareNamesLieInTheWindowsDirectory) {
  const std::pair<const char*, const char*> cases[] = {
      {"win1.tmp", "C:\\windows\\win1.tmp"},
      {"kelto", "C:\\windows\\kelto"},
      {"sub\\win1.tmp", "sub\\win1.tmp"},
      {"sub/win1.tmp", "sub/win1.tmp"},
      {"\\win1.tmp", "\\win1.tmp"},
      {"C:win1.tmp", "C:win1.tmp"},
      {"C:\\scratch\\win1.tmp", "C:\\scratch\\win1.tmp"},
      {"", ""},
  };
  for (const auto& [path, file] : cases) EXPECT_EQ(ProfileFilePath(path), file) << path;
}

class ToUnixPathTest : public ::testing::Test {
 protected:
  ScratchDir dir;  // sets WINEPREFIX; drive_c/scratch exists
  std::string prefix = std::getenv("WINEPREFIX");
};

TEST_F(ToUnixPathTest, CFallsBackToDriveCWithoutADosdevicesLink) {
  EXPECT_EQ(ToUnixPath("C:\\scratch\\kelto.ini"), prefix + "/drive_c/scratch/kelto.ini");
}

TEST_F(ToUnixPathTest, DrivesGoThroughDosdevices) {
  fs::create_directories(prefix + "/dosdevices");
  fs::create_directories(prefix + "/elsewhere");
  fs::create_directory_symlink(prefix + "/elsewhere", prefix + "/dosdevices/d:");
  fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
  EXPECT_EQ(ToUnixPath("D:\\x"), prefix + "/dosdevices/d:/x");
  EXPECT_EQ(ToUnixPath("c:\\scratch"), prefix + "/dosdevices/c:/scratch");
}

TEST_F(ToUnixPathTest, ComponentsMatchWithoutRegardToCase) {
  dir.MakeDirectory("Windows/SYSTEM");
  dir.MakeDirectory("Windows/system");  // an exact match wins over a folded one
  dir.MakeDirectory("Windows/sYSTEM");
  // Of the folded matches the first in byte order, whatever the listing order.
  EXPECT_EQ(ToUnixPath("C:\\SCRATCH\\windows\\System\\"),
            prefix + "/drive_c/scratch/Windows/SYSTEM/");
  EXPECT_EQ(ToUnixPath("C:\\SCRATCH\\windows\\system"),
            prefix + "/drive_c/scratch/Windows/system");
}

TEST_F(ToUnixPathTest, MissingComponentsKeepTheirNameAsGiven) {
  EXPECT_EQ(ToUnixPath("C:\\scratch\\New Dir\\Kelto.INI"),
            prefix + "/drive_c/scratch/New Dir/Kelto.INI");
}

TEST_F(ToUnixPathTest, AskedAgainFindsWhatWasMadeMeanwhile) {
  // Before: neither the folder nor the file exists.
  EXPECT_EQ(ToUnixPath("C:\\Scratch\\NEW\\Kelto.ini"), prefix + "/drive_c/scratch/NEW/Kelto.ini");
  EXPECT_EQ(ToUnixPath("C:\\Scratch\\KELTO.INI"), prefix + "/drive_c/scratch/KELTO.INI");
  dir.MakeDirectory("new");
  dir.WriteFile("kelto.ini", "");
  EXPECT_EQ(ToUnixPath("C:\\Scratch\\NEW\\Kelto.ini"), prefix + "/drive_c/scratch/new/Kelto.ini");
  EXPECT_EQ(ToUnixPath("C:\\Scratch\\KELTO.INI"), prefix + "/drive_c/scratch/kelto.ini");
  // A file that takes the exact name later wins over the folded match.
  dir.WriteFile("KELTO.INI", "");
  EXPECT_EQ(ToUnixPath("C:\\Scratch\\KELTO.INI"), prefix + "/drive_c/scratch/KELTO.INI");
}

TEST_F(ToUnixPathTest, SystemDirectoryIsSyswow64InA64BitPrefix) {
  fs::create_directories(prefix + "/drive_c/windows/system32");
  EXPECT_EQ(ToUnixPath("C:\\windows\\system32\\kelto.ini"),
            prefix + "/drive_c/windows/system32/kelto.ini");
  fs::create_directories(prefix + "/drive_c/windows/syswow64");
  EXPECT_EQ(ToUnixPath("C:\\windows\\system32\\kelto.ini"),
            prefix + "/drive_c/windows/syswow64/kelto.ini");
  EXPECT_EQ(ToUnixPath("C:\\Windows\\SYSTEM32"), prefix + "/drive_c/windows/syswow64");
  EXPECT_EQ(ToUnixPath("C:\\windows\\system"), prefix + "/drive_c/windows/system");
  EXPECT_EQ(ToUnixPath("D:\\windows\\system32"), prefix + "/dosdevices/d:/windows/system32");
}

TEST_F(ToUnixPathTest, PrefixWithoutAWindowsFolderHasNoSyswow64) {
  fs::create_directories(prefix + "/drive_c/syswow64");  // not the windows folder's
  EXPECT_EQ(ToUnixPath("C:\\windows\\system32\\kelto.ini"),
            prefix + "/drive_c/windows/system32/kelto.ini");
}

}  // namespace
