// The POSIX stand-ins for directory queries, file attributes and module
// names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "tests/support/scratch_dir.h"
#include "runtime/uncaught_error.h"
#include "platform/win32_api.h"

namespace {

TEST(DirectoryQueryTest, HonoursTheCapacityAsWindowsDoes) {
  struct Query {
    UINT (*call)(LPSTR, UINT);
    const char* directory;
  };
  for (const Query& q : {Query{GetWindowsDirectoryA, "C:\\windows"},
                         Query{GetSystemDirectoryA, "C:\\windows\\system32"}}) {
    const UINT length = static_cast<UINT>(std::strlen(q.directory));
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(q.call(buffer, length), length + 1);  // no room for the NUL
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(q.call(buffer, length + 1), length);
    EXPECT_STREQ(buffer, q.directory);
  }
}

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

TEST(GetModuleFileNameTest, TruncatesAsWindowsDoesAndSaysSo) {
  HMODULE module = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCSTR>(&GetModuleFileNameA), &module));
  char whole[4096];
  SetLastError(0);
  const DWORD length = GetModuleFileNameA(module, whole, sizeof whole);
  ASSERT_GT(length, 3u);
  EXPECT_EQ(std::strlen(whole), length);
  EXPECT_EQ(GetLastError(), 0u);

  char small[4];
  EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), 4u);
  EXPECT_EQ(std::string(small), std::string(whole, 3));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// A foreign error has no raising address of its own; the box must still
// name the executable, never the C library that called main.
TEST(UncaughtErrorOnPosixTest, ForeignErrorIsPlacedInTheExecutable) {
  testing::internal::CaptureStderr();
  const int code = RunWithDefaultErrorHandling([]() -> int { throw std::bad_alloc(); });
  const std::string box = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(box.find("Exception std::bad_alloc in module posix_tests at "), std::string::npos)
      << box;
}

}  // namespace
