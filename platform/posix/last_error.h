// The thread's last error, as kernel32 keeps it, its POSIX sources, and
// what this build adds for the Linux user: why the last profile write was
// refused, in words.
#pragma once

#include <new>
#include <string>

#include "platform/win32_api.h"

/// The Win32 error closest in meaning to the errno value `error`, for the
/// errors the stand-ins meet; ERROR_GEN_FAILURE for the rest.
DWORD Win32ErrorFromErrno(int error);

/// Sets the last error from `error` (an errno value) and returns FALSE.
BOOL FailWithErrno(int error);

/// Why the thread's last WritePrivateProfileStringA was refused, as one line
/// naming the file, the step, the reason and the remedy where one is
/// obvious (write_error.h); empty after a call that succeeded, or that
/// failed on its arguments.
const std::string& LastWriteRefusal();
void SetLastWriteRefusal(std::string line);

/// Runs `call` and returns its result; should it throw, returns `failure`
/// with the last error ERROR_NOT_ENOUGH_MEMORY for std::bad_alloc, else
/// ERROR_GEN_FAILURE. A Win32 call reports, it never throws.
template <typename Result, typename Call>
Result WithoutExceptions(Result failure, Call call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  return failure;
}
