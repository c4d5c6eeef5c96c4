// The thread's last error, as kernel32 keeps it, and its POSIX sources.
#pragma once

#include <new>

#include "platform/win32_api.h"

/// The Win32 error closest in meaning to the errno value `error`.
DWORD Win32ErrorFromErrno(int error);

/// Sets the last error from `error` (an errno value) and returns FALSE.
BOOL FailWithErrno(int error);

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
