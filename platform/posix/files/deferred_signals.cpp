// Implements deferred_signals.h. The tool has one thread, so the process
// mask is the thread's.
#include "platform/posix/files/deferred_signals.h"

#include <initializer_list>

DeferredSignals::DeferredSignals() {
  // Every signal but the faults: a blocked signal whose default is to be
  // ignored or to stop changes nothing, so holding them all back is the
  // one rule that misses none of those that end the process.
  sigset_t ending;
  sigfillset(&ending);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    sigdelset(&ending, fault);
  }
  // Ignored below instead: a blocked signal is kept pending even where it
  // is ignored, and would end the process once the write is over.
  sigdelset(&ending, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &ending, &previousMask_);

  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previousFileSize_);
}

DeferredSignals::~DeferredSignals() {
  sigaction(SIGXFSZ, &previousFileSize_, nullptr);
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}
