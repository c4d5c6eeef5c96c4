// Implements posix_run.h over the run sequence, the run-time library's
// default error handling and platform/failure_cause.h.
#include "app/posix/posix_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/posix/command_line.h"
#include "app/run_sequence.h"
#include "platform/failure_cause.h"
#include "platform/posix/desktop/desktop_box.h"
#include "platform/posix/message_box.h"
#include "platform/posix/wine/wine_prefix.h"
#include "platform/win32_api.h"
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

int RefusedBeforeAsking(const char* programName, const std::string& line, int status) {
  if (!ThisProcessShowsWindows()) return status;
  // The error box of a refused write, with the refusal's line for its text:
  // there is no error for the run-time library to describe.
  const WindowAnswer window =
      AskInWindow(line.c_str(), "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL, "");
  if (window.answer == 0) {
    std::fprintf(stderr, "%s: no window could be shown: %s\n", programName,
                 window.failure.c_str());
  }
  return status;
}

int RunUnattended(const char* programName) {
  program = programName;
  return RunWithDefaultErrorHandling(SayingWhyAWriteWasRefused<Unattended>);
}

namespace {

/// Writes the profile into the prefix of this run; the cause of a refusal,
/// or empty.
std::string ConfigureOne() {
  try {
    ApplyPlotterProfile();
    TakeFailureCause();
    return {};
  } catch (const EIniFileException& error) {
    TakeFailureCause();
    return error.Cause() ? error.Cause().text : error.Message();
  } catch (const std::exception& error) {
    return error.what();
  }
}

/// The one question for every prefix; false after No, or with no answer
/// (said on stderr, with `*status` 1).
bool AskedOnce(std::size_t count, int* status) {
  const std::string question = "Automatically Configure Plotter to Velorim-415 in " +
                               std::to_string(count) + " Wine prefix" + (count == 1 ? "" : "es") +
                               "?";
  const int answer = MessageBoxA(nullptr, question.c_str(), "Configure Plotter", MB_YESNO);
  const FailureCause cause = TakeFailureCause();
  if (answer == IDYES) return true;
  if (cause) {
    std::fprintf(stderr,
                 "%s: no answer (%s): nothing was changed; to configure without asking, "
                 "run '%s --yes --all'\n",
                 program, cause.text.c_str(), program);
    *status = 1;
  }
  return false;
}

}  // namespace

int ConfigureEach(const char* programName, const std::vector<ConfigureTarget>& targets, bool ask) {
  program = programName;
  int status = 0;
  if (ask && !AskedOnce(targets.size(), &status)) return status;
  for (const ConfigureTarget& target : targets) {
    std::string cause = target.problem;
    if (cause.empty()) {
      UseWinePrefix(target.prefix);
      cause = ConfigureOne();
    }
    if (!cause.empty()) {
      std::fprintf(stderr, "%s: '%s': %s\n", program, target.prefix.c_str(), cause.c_str());
      status = 1;
    } else if (!WriteStandardOutput(target.prefix + ": Settings applied\n", program)) {
      status = 1;
    }
  }
  return status;
}
