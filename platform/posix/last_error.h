// The thread's last error, as kernel32 keeps it, and its POSIX sources.
#pragma once

#include "win32_api.h"

/// The Win32 error closest in meaning to the errno value `error`.
DWORD Win32ErrorFromErrno(int error);

/// Sets the last error from `error` (an errno value) and returns FALSE.
BOOL FailWithErrno(int error);
