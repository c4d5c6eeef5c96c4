// Process entry of the POSIX build. Unlike the Windows program, which reads
// no command line, this one takes options as Linux programs do (see
// app/posix/command_line.h): --help, --version, and for unattended use
// --yes and --check.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/run_sequence.h"
#include "app/posix/command_line.h"
#include "platform/posix/files/profile_reading.h"
#include "platform/posix/last_error.h"
#include "platform/posix/terminal/terminal_box.h"
#include "profile/profile_check.h"
#include "profile/profile_location.h"
#include "runtime/exception.h"
#include "runtime/uncaught_error.h"

namespace {

constexpr char kName[] = "plotter-setup";

const ProgramInfo kProgram = {
    kName,
    PLOTTER_VERSION,
    "Configures the plotter application in a Wine prefix for the Velorim-415\n"
    "plotter: asks once, then writes 21 settings into its kelto.ini.\n",
    "the plotter application",
};

/// A value from the file as the verdict shows it: quoted, made printable,
/// and cut short when long.
std::string Shown(const std::string& value) {
  constexpr std::size_t kLongest = 60;
  return "\"" + Printable(value.substr(0, kLongest)) + (value.size() > kLongest ? "..." : "") +
         "\"";
}

std::string Verdict(const ProfileDifference& difference) {
  using Kind = ProfileDifference::Kind;
  const std::string key = difference.key ? difference.key : "";
  switch (difference.kind) {
    case Kind::kNone: return "configured for the Velorim-415";
    case Kind::kNoSection: return "not configured: no section [Plotter Settings]";
    case Kind::kNoKey: return "not configured: no \"" + key + "\" in [Plotter Settings]";
    case Kind::kOtherValue:
      return "not configured: \"" + key + "\" is " + Shown(difference.found) + ", not " +
             Shown(difference.expected);
  }
  return {};
}

/// --check: whether kelto.ini, where a run would write it, already holds
/// every setting as a run writes it; one line on stdout says so, or names
/// the first that differs. diff(1)'s exit status: 0 it does, 1 it does
/// not, 2 it cannot tell.
int CheckPlotterSetup() {
  try {
    const ProfileFileRead file = ReadProfileFile(ResolveProfilePath());
    if (file.result == ProfileFileRead::Result::kFailed) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", kName, file.unixPath.c_str(),
                   file.reason.c_str());
      return 2;
    }
    ProfileDifference difference;
    std::string verdict = "not configured: no such file";
    if (file.result == ProfileFileRead::Result::kRead) {
      difference = FirstProfileDifference(file.bytes);
      verdict = Verdict(difference);
    }
    const int status = file.result == ProfileFileRead::Result::kRead &&
                               difference.kind == ProfileDifference::Kind::kNone
                           ? 0
                           : 1;
    return WriteStandardOutput(file.unixPath + ": " + verdict + "\n", kName) ? status : 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", kName, error.what());
    return 2;
  }
}

/// --yes: the run after a Yes, with no box: the notice is its one line. It
/// reads no input, so that an error box, the one box left, waits for nobody
/// even on a terminal.
int ApplyUnattended() {
  if (const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC); nothing != -1) {
    dup2(nothing, STDIN_FILENO);
    close(nothing);
  }
  ApplyPlotterProfile();
  return WriteStandardOutput("Settings applied\n", kName) ? 0 : 1;
}

/// Runs `Body`; a refused write says on stderr, before its unchanged error
/// box, which Linux file it was, which step failed, why, and what to do.
template <int (*Body)()>
int SayingWhyAWriteWasRefused() {
  try {
    return Body();
  } catch (const EIniFileException&) {
    if (!LastWriteRefusal().empty()) {
      std::fprintf(stderr, "%s: %s\n", kName, LastWriteRefusal().c_str());
    }
    throw;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const ProcessStart start = StartPosixProcess(argc, argv, kProgram);
  switch (start.action) {
    case ProcessAction::kExit: return start.exitCode;
    case ProcessAction::kCheck: return CheckPlotterSetup();
    case ProcessAction::kUnattended:
      return RunWithDefaultErrorHandling(SayingWhyAWriteWasRefused<ApplyUnattended>);
    case ProcessAction::kRun: break;
  }
  return RunWithDefaultErrorHandling(SayingWhyAWriteWasRefused<RunPlotterSetup>);
}
