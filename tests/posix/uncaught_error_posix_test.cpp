// The box of an uncaught error against the POSIX stand-ins, where the
// module is found by dladdr().
#include "runtime/uncaught_error.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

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
