// Windows gives the system's unhandled-exception filter the first say on an
// error nothing caught, as it does for any unhandled exception: it may start
// a debugger or an error report, or end the process itself.
#include "platform/system_error_filter.h"

#include "platform/win32_api.h"

namespace {

// The exception code the system sees for an uncaught error of this program,
// and the exit code when the filter ends the process.
constexpr DWORD kUncaughtErrorCode = 0xE0504C54;

}  // namespace

void OfferToSystemErrorFilter(const void* raiseAddress) {
  if (IsDebuggerPresent()) return;

  EXCEPTION_RECORD record = {};
  record.ExceptionCode = kUncaughtErrorCode;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = const_cast<void*>(raiseAddress);
  CONTEXT context = {};
  RtlCaptureContext(&context);
  EXCEPTION_POINTERS pointers = {&record, &context};

  if (UnhandledExceptionFilter(&pointers) == EXCEPTION_CONTINUE_SEARCH) {
    TerminateProcess(GetCurrentProcess(), kUncaughtErrorCode);
  }
}
