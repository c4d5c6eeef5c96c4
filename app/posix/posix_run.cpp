// Implements posix_run.h over the run sequence, the run-time library's
// default error handling and platform/failure_cause.h.
#include "app/posix/posix_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "app/posix/command_line.h"
#include "app/run_sequence.h"
#include "platform/failure_cause.h"
#include "runtime/exception.h"
#include "runtime/uncaught_error.h"

namespace {

const char* program = "";

/// Runs `Body`; a refused write says why on stderr, then goes on to its
/// error box.
template <int (*Body)()>
int SayingWhyAWriteWasRefused() {
  try {
    return Body();
  } catch (const EIniFileException& error) {
    if (error.Cause()) std::fprintf(stderr, "%s: %s\n", program, error.Cause().text.c_str());
    throw;
  }
}

int Unattended() {
  if (const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC); nothing != -1) {
    dup2(nothing, STDIN_FILENO);
    close(nothing);
  }
  ApplyPlotterProfile();
  return WriteStandardOutput("Settings applied\n", program) ? 0 : 1;
}

}  // namespace

int RunAsked(const char* programName) {
  program = programName;
  const int status = RunWithDefaultErrorHandling(SayingWhyAWriteWasRefused<RunPlotterSetup>);
  if (status != 0) return status;
  // What the boxes left: the run sequence looks at no box's outcome but No.
  const FailureCause cause = TakeFailureCause();
  switch (cause.kind) {
    case FailureCause::Kind::kNoAnswer:
      std::fprintf(stderr,
                   "%s: no answer (%s): nothing was changed; to configure without asking, "
                   "run '%s --yes'\n",
                   program, cause.text.c_str(), program);
      return 1;
    case FailureCause::Kind::kBoxNotShown:
      std::fprintf(stderr, "%s: write error: %s\n", program, cause.text.c_str());
      return 1;
    case FailureCause::Kind::kWriteRefused:  // a refused write raised, and took it
    case FailureCause::Kind::kNone: return 0;
  }
  return 0;
}

int RunUnattended(const char* programName) {
  program = programName;
  return RunWithDefaultErrorHandling(SayingWhyAWriteWasRefused<Unattended>);
}
