// Module handles and file names of the POSIX stand-in, over dladdr().
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32_api.h"

namespace {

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

}  // namespace
