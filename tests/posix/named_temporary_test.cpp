// The profile service where the system offers no unnamed files, as on NTFS
// through ntfs-3g or outside Linux: this program links these stand-ins of
// unnamed_file.h in place of Linux's, so every write takes the named
// temporary. The identity table runs here again; the case below adds the
// one race only a named temporary meets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#include "platform/posix/files/unnamed_file.h"
#include "tests/support/scratch_dir.h"
#include "platform/win32_api.h"

namespace {

/// A file another program creates at the moment the write makes its
/// temporary: after the write found the name free, before it names its own.
std::string rivalPath;

}  // namespace

int OpenUnnamedFile(int, mode_t) {
  if (!rivalPath.empty()) {
    std::ofstream(rivalPath, std::ios::binary) << "[Rival]\r\nKept=1\r\n";
    rivalPath.clear();
  }
  errno = ENOTSUP;
  return -1;
}

bool NameUnnamedFile(int, int, const std::string&) {
  errno = ENOTSUP;
  return false;
}

namespace {

TEST(NamedTemporaryTest, NeverTakesThePlaceOfAFileThatAppeared) {
  ScratchDir dir;
  rivalPath = dir.Native("kelto.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("Plotter Settings", "Port", "3",
                                         dir.Dos("kelto.ini").c_str()));
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "[Rival]\r\nKept=1\r\n[Plotter Settings]\r\nPort=3\r\n");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"kelto.ini"});
}

}  // namespace
