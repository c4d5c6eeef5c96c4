// Implements posix_run.h over the run sequence, the run-time library's
// default error handling and platform/failure_cause.h.
#include "app/posix/posix_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/posix/command_line.h"
#include "app/run_sequence.h"
#include "platform/failure_cause.h"
#include "platform/posix/desktop/desktop_box.h"
#include "platform/posix/message_box.h"
#include "runtime/exception.h"
#include "runtime/uncaught_error.h"

namespace {

const char* program = "";

/// Runs `Body`; a refused write says why on stderr, then goes on to its
/// error box, which shows the same line when it is a window.
template <int (*Body)()>
int SayingWhyAWriteWasRefused() {
  try {
    return Body();
  } catch (const EIniFileException& error) {
    if (error.Cause()) {
      const std::string line = std::string(program) + ": " + error.Cause().text;
      std::fprintf(stderr, "%s\n", line.c_str());
      ShowUnderNextErrorBox(line);
    }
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
  // Started from a menu or a file manager: no terminal to ask on, a desktop
  // to show the boxes on. --yes, with no question, shows none.
  ShowBoxesAsWindows(ThisProcessShowsWindows());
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
