// Implements GetLastError and SetLastError of platform/win32_api.h, and
// the errno translation and the refusal line of last_error.h.
#include "platform/posix/last_error.h"

#include <cerrno>
#include <utility>

namespace {

thread_local DWORD lastError = 0;
thread_local std::string lastWriteRefusal;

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

const std::string& LastWriteRefusal() { return lastWriteRefusal; }
void SetLastWriteRefusal(std::string line) { lastWriteRefusal = std::move(line); }

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }
