// Implements GetLastError and SetLastError of platform/win32_api.h,
// TakeFailureCause of platform/failure_cause.h, and the errno translation
// of last_error.h.
#include "platform/posix/last_error.h"

#include <cerrno>
#include <utility>

namespace {

thread_local DWORD lastError = 0;
thread_local FailureCause failureCause;

}  // namespace

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

BOOL FailWithErrno(int error) {
  SetLastError(Win32ErrorFromErrno(error));
  return FALSE;
}

void LeaveFailureCause(FailureCause cause) { failureCause = std::move(cause); }

FailureCause TakeFailureCause() { return std::exchange(failureCause, {}); }

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }
