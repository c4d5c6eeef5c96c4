// Implements deferred_signals.h. The tool has one thread, so the process
// mask is the thread's.
#include "platform/posix/deferred_signals.h"

#include <initializer_list>

DeferredSignals::DeferredSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &previousMask_);

  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previousFileSize_);
}

DeferredSignals::~DeferredSignals() {
  sigaction(SIGXFSZ, &previousFileSize_, nullptr);
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}
