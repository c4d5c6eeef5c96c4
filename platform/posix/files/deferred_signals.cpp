// Implements deferred_signals.h. The tool has one thread, so the process
// mask is the thread's.
#include "platform/posix/files/deferred_signals.h"

#include <initializer_list>

namespace {

/// Makes SIGXFSZ ignored where it would end the process. Not blocked with
/// the others instead: a blocked signal is kept pending even where it is
/// ignored, and would end the process once the write is over. Once for the
/// run, not around each write: outside them the tool writes only its
/// standard output and error, for which EFBIG is as good an answer.
bool IgnoreFileSizeSignal() {
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGXFSZ, &ignore, &previous) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    sigaction(SIGXFSZ, &previous, nullptr);  // the program's own handler
  }
  return true;
}

}  // namespace

DeferredSignals::DeferredSignals() {
  static const bool fileSizeSignalIgnored = IgnoreFileSizeSignal();
  (void)fileSizeSignalIgnored;
  // Every signal but the faults: a blocked signal whose default is to be
  // ignored or to stop changes nothing, so holding them all back is the
  // one rule that misses none of those that end the process.
  sigset_t ending;
  sigfillset(&ending);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    sigdelset(&ending, fault);
  }
  sigdelset(&ending, SIGXFSZ);  // ignored instead
  sigprocmask(SIG_BLOCK, &ending, &previousMask_);
}

DeferredSignals::~DeferredSignals() { sigprocmask(SIG_SETMASK, &previousMask_, nullptr); }
