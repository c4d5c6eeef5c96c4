// The system's say on an error that nothing caught, before the run-time
// library reports it.
#pragma once

/// Offers the error raised at `raiseAddress` to the system. Returns when the
/// system leaves the error to the caller; otherwise the process ends here
/// with an exit code of the system's choosing.
///
/// Windows: unless a debugger is attached, UnhandledExceptionFilter decides.
/// POSIX: there is no such filter; always returns.
void OfferToSystemErrorFilter(const void* raiseAddress);
