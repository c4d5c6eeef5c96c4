// FileBytes, the whole-file read every profile write makes: the bytes come
// back whole whether the file matches the size it was expected at, grew or
// shrank since, and whether the buffer is a fresh one or the pages a
// previous read of the same thread left.
#include "platform/posix/files/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/files/system_calls.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Read {
  std::size_t actual;    // the file's size when it is read
  std::size_t expected;  // the size the buffer is made for
};

struct ReadsCase {
  const char* name;
  std::vector<Read> reads;  // one after another in one thread
};

void PrintTo(const ReadsCase& c, std::ostream* os) { *os << c.name; }

const ReadsCase kReadsCases[] = {
    {"EmptyFile", {{0, 0}}},
    {"SizeAsExpected", {{5000, 5000}}},
    {"GrownPastTheBufferSinceItWasSized", {{100000, 10}}},
    {"ShrunkSinceItWasSized", {{10, 100000}}},
    {"GrewSinceItWasSized", {{5000, 1000}}},
    {"GrowingFileReadAgainAndAgain", {{70000, 70000}, {70030, 70030}, {70060, 70060}}},
    {"LargerFileThanTheLastThenSmaller", {{1000, 1000}, {200000, 200000}, {1000, 1000}}},
};

/// `size` bytes that differ from one read to the next, so that bytes left
/// over from an earlier read show.
std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7) % 251);
  return bytes;
}

class FileBytesTest : public ::testing::TestWithParam<ReadsCase> {};

TEST_P(FileBytesTest, ReadsTheWholeFile) {
  ScratchDir dir;
  unsigned seed = 0;
  for (const Read& read : GetParam().reads) {
    SCOPED_TRACE("a file of " + std::to_string(read.actual) + " bytes expected at " +
                 std::to_string(read.expected));
    const std::string written = Bytes(read.actual, ++seed);
    dir.WriteFile("kelto.ini", written);
    const int fd = open(dir.Native("kelto.ini").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileBytes bytes;
    EXPECT_EQ(bytes.ReadAll(fd, read.expected), std::error_code());
    close(fd);
    EXPECT_EQ(bytes.view().size(), read.actual);
    EXPECT_TRUE(bytes.view() == written) << "other bytes than the file's";
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, FileBytesTest, ::testing::ValuesIn(kReadsCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// pread that gives at most 1000 bytes a call, as one a signal cuts short.
ssize_t ThousandBytesAtATime(int fd, void* buffer, std::size_t size, off_t offset) {
  return pread(fd, buffer, std::min<std::size_t>(size, 1000), offset);
}

// Reads cut short before the expected size, or a file shrunk since it was
// sized, are read on to the end.
TEST(FileBytesShortReadTest, ReadsOnPastReadsCutShort) {
  ScratchDir dir;
  const std::string written = Bytes(4500, 1);
  dir.WriteFile("kelto.ini", written);
  const int fd = open(dir.Native("kelto.ini").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  SystemCalls().pread = ThousandBytesAtATime;
  for (const std::size_t expected : {std::size_t{4500}, std::size_t{9000}}) {
    FileBytes bytes;
    EXPECT_EQ(bytes.ReadAll(fd, expected), std::error_code());
    EXPECT_TRUE(bytes.view() == written) << "expected at " << expected;
  }
  SystemCalls() = SystemCallsOfTheSystem();
  close(fd);
}

TEST(FileBytesFailureTest, ReportsTheErrorOfTheRead) {
  ScratchDir dir;
  const int fd = open(dir.Native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileBytes bytes;
  EXPECT_EQ(bytes.ReadAll(fd, 0), std::errc::is_a_directory);
  close(fd);
}

}  // namespace
