// Holding back the signals that end a process, so that a write under way
// completes or is undone before the process ends.
#pragma once

#include <signal.h>

/// While alive, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait, and exceeding the
/// file-size limit fails a write with EFBIG instead of killing the process.
/// On destruction a signal that arrived meanwhile takes effect as usual.
class DeferredSignals {
 public:
  DeferredSignals();
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  sigset_t previousMask_;
  struct sigaction previousFileSize_ = {};
};
