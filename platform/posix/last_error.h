// The thread's last error, as kernel32 keeps it, its POSIX sources, and the
// cause a failed call leaves beside it (platform/failure_cause.h).
#pragma once

#include <new>
#include <string>

#include "platform/failure_cause.h"
#include "platform/win32_api.h"

/// The Win32 error closest in meaning to the errno value `error`, for the
/// errors the stand-ins meet; ERROR_GEN_FAILURE for the rest.
DWORD Win32ErrorFromErrno(int error);

/// Sets the last error from `error` (an errno value) and returns FALSE.
BOOL FailWithErrno(int error);

/// Leaves `cause` as the calling thread's, for TakeFailureCause().
void LeaveFailureCause(FailureCause cause);

/// Runs `call` and returns its result; should it throw, returns `failure`
/// with the last error ERROR_NOT_ENOUGH_MEMORY for std::bad_alloc, else
/// ERROR_GEN_FAILURE, and no cause left: an earlier call's would not be
/// this one's. A Win32 call reports, it never throws.
template <typename Result, typename Call>
Result WithoutExceptions(Result failure, Call call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  LeaveFailureCause({});
  return failure;
}
