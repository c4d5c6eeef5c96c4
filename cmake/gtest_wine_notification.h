// Forced into every GoogleTest and test source of the Windows build by
// tests/CMakeLists.txt (-include), because GoogleTest's own Notification is
// built on std::mutex, which MinGW's win32 thread model lacks (and the posix
// model would import GetTickCount64, which Windows XP lacks). This one is a
// Win32 event, which is all it needs. GoogleTest's sources do not see the
// repository root, so the seam is reached relative to this file.
#pragma once

#include "../platform/win32_api.h"

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing
