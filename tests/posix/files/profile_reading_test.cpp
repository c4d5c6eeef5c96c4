// Reading kelto.ini where a write would put it, for --check: what is read,
// and why anything else cannot be.
#include "platform/posix/files/profile_reading.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/posix/files/system_call_script.h"
#include "tests/support/scratch_dir.h"

namespace {

using Result = ProfileFileRead::Result;

struct ReadingCase {
  const char* name;
  void (*arrange)(const ScratchDir&);
  Result result;
  const char* bytes;
  const char* reason;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

const ReadingCase kReadingCases[] = {
    {"File", [](const ScratchDir& d) { d.WriteFile("kelto.ini", "[S]\r\nK=V\r\n"); },
     Result::kRead, "[S]\r\nK=V\r\n", ""},
    {"MissingFile", [](const ScratchDir&) {}, Result::kMissing, "", ""},
    {"Folder", [](const ScratchDir& d) { d.MakeDirectory("kelto.ini"); }, Result::kFailed, "",
     "Is a directory"},
    {"FifoIsNotOpenedToWait",
     [](const ScratchDir& d) { ASSERT_EQ(mkfifo(d.Native("kelto.ini").c_str(), 0600), 0); },
     Result::kFailed, "", "not a regular file"},
};

class ProfileReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ProfileReadingTest, ReadsOrSaysWhyNot) {
  const ReadingCase& c = GetParam();
  ScratchDir dir;
  c.arrange(dir);
  const ProfileFileRead read = ReadProfileFile(dir.Dos("kelto.ini"));
  EXPECT_EQ(read.result, c.result);
  EXPECT_EQ(read.unixPath, dir.Native("kelto.ini"));
  EXPECT_EQ(read.bytes, c.bytes);
  EXPECT_EQ(read.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileReadingTest, ::testing::ValuesIn(kReadingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Wine's writer cuts the file to nothing, then writes it whole: a read
// that meets the cut reads again, and gives the whole new file.
TEST(ProfileReadingRivalTest, ReadsAgainAFileCutDuringTheRead) {
  ScratchDir dir;
  dir.WriteFile("kelto.ini", "[S]\r\nK=V\r\n");
  const std::string file = dir.Native("kelto.ini");
  SystemCallScript script;
  script.At(SystemCall::kPread, 1, [file] { ASSERT_EQ(truncate(file.c_str(), 0), 0); });
  script.At(SystemCall::kPread, 2, [file] {
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(write(fd, "[S]\r\nK=W\r\n[T]\r\n", 15), 15);
    close(fd);
  });
  const ProfileFileRead read = ReadProfileFile(dir.Dos("kelto.ini"));
  EXPECT_EQ(read.result, Result::kRead) << read.reason;
  EXPECT_EQ(read.bytes, "[S]\r\nK=W\r\n[T]\r\n");
}

}  // namespace
