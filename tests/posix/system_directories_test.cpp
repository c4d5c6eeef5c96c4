// The Windows and system directories of the POSIX stand-in: those of a Wine
// prefix, under the capacity rules of Windows.
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
