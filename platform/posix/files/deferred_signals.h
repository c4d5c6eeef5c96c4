// Holding back the signals that end a process, so that a write under way
// completes or is undone before the process ends.
#pragma once

#include <signal.h>

/// While alive, every signal that would end the process and can be held
/// back waits: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU,
/// the real-time signals and the rest. Faults the process raises itself
/// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are not held, as the
/// kernel would end the process for them anyway, and SIGKILL and SIGSTOP
/// cannot be. On destruction a signal that arrived meanwhile takes effect
/// as usual. From the first one on, exceeding the file-size limit fails a
/// write with EFBIG instead of ending the process (SIGXFSZ is ignored,
/// unless the program handles it itself).
class DeferredSignals {
 public:
  DeferredSignals();
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  sigset_t previousMask_;
};
