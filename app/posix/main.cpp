// Process entry of the POSIX build. Unlike the Windows program, which reads
// no command line, this one takes options as Linux programs do (see
// app/posix/command_line.h): --help, --version, and for unattended use
// --yes, --check (with --diff) and --list.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/posix/command_line.h"
#include "app/posix/posix_run.h"
#include "app/posix/unified_diff.h"
#include "platform/posix/files/profile_reading.h"
#include "platform/posix/terminal/terminal_box.h"
#include "platform/posix/wine/prefix_search.h"
#include "platform/posix/wine/wine_prefix.h"
#include "profile/profile_check.h"
#include "profile/profile_location.h"

namespace {

constexpr char kName[] = "plotter-setup";

const ProgramInfo kProgram = {
    kName,
    PLOTTER_VERSION,
    "Configures the plotter application in a Wine prefix for the Velorim-415\n"
    "plotter: asks once, then writes 21 settings into its kelto.ini.\n",
    "the plotter application",
    "Copyright (C) 2026-2027 the plotter-setup authors.",
    "License MIT: you may use, copy, modify and distribute it under the terms\n"
    "of its LICENSE file. There is NO WARRANTY, to the extent permitted by law.",
};

/// A value as the verdict shows it: quoted, made printable, cut short when long.
std::string Shown(const std::string& value) {
  constexpr std::size_t kLongest = 60;
  return "\"" + Printable(value.substr(0, kLongest)) + (value.size() > kLongest ? "..." : "") +
         "\"";
}

/// One line for a setting the application would not read as a run leaves it.
std::string DifferenceLine(const ProfileDifference& difference) {
  const std::string key = "\"" + std::string(difference.key) + "\"";
  const std::string written = Shown(difference.written);
  if (difference.kind == ProfileDifference::Kind::kNoKey) {
    return key + " is missing; a run writes " + written + "\n";
  }
  return key + " reads " + Shown(difference.found) + "; a run writes " + written + "\n";
}

/// The whole verdict on one file: a line per difference, then the summary.
std::string Verdict(const std::string& path, const std::vector<ProfileDifference>& differences) {
  if (differences.empty()) return path + ": configured for the Velorim-415\n";
  if (differences.front().kind == ProfileDifference::Kind::kNoSection) {
    return path + ": not configured: no section [Plotter Settings]\n";
  }
  std::string lines;
  for (const ProfileDifference& difference : differences) lines += DifferenceLine(difference);
  return lines + path + ": not configured: " + std::to_string(differences.size()) +
         " of 21 settings differ\n";
}

/// --check, and with `asDiff` --check --diff: whether kelto.ini, where a
/// run would write it, gives the application every setting as a run leaves
/// it. Says so on stdout, or shows as a unified diff what a run would change
/// in its bytes. diff(1)'s exit status: 0 it does, 1 it does not, 2 it
/// cannot tell, and 2 when stdout cannot take the answer, as for diff.
int CheckPlotterSetup(bool asDiff) {
  try {
    const ProfileFileRead file = ReadProfileFile(ResolveProfilePath());
    const std::string path = PlainUnixPath(file.unixPath);
    if (file.result == ProfileFileRead::Result::kFailed) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", kName, path.c_str(), file.reason.c_str());
      return 2;
    }
    const bool present = file.result == ProfileFileRead::Result::kRead;
    const std::vector<ProfileDifference> differences = ProfileDifferences(file.bytes);
    const int status = present && differences.empty() ? 0 : 1;
    std::string answer;
    if (asDiff) {
      answer = UnifiedDiff(file.bytes, ProfileAfterRun(file.bytes),
                           present ? "a" + path : "/dev/null", "b" + path);
    } else {
      answer = present ? Verdict(path, differences) : path + ": not configured: no such file\n";
    }
    return WriteStandardOutput(answer, kName) ? status : 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", kName, error.what());
    return 2;
  }
}

/// What --check would say of the prefix in $WINEPREFIX, in a word or two.
std::string PrefixState() {
  if (!CheckWinePrefix(WinePrefix(), kProgram.prefixMaker).empty()) return "cannot tell";
  try {
    const ProfileFileRead file = ReadProfileFile(ResolveProfilePath());
    switch (file.result) {
      case ProfileFileRead::Result::kMissing: return "no kelto.ini";
      case ProfileFileRead::Result::kFailed: return "cannot tell";
      case ProfileFileRead::Result::kRead: break;
    }
    return ProfileDifferences(file.bytes).empty() ? "configured" : "not configured";
  } catch (const std::exception&) {
    return "cannot tell";
  }
}

/// --list: each prefix in the usual places, one a line, its state and then
/// the path to give as WINEPREFIX. grep(1)'s exit status: 0 some found, 1
/// none, 2 trouble.
int ListPrefixes() {
  std::string problem;
  const std::string home = HomeDirectory(&problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", kName, problem.c_str());
    return 2;
  }
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::vector<std::string> prefixes =
      FindWinePrefixes(UsualPrefixPlaces(home, dataHome ? dataHome : ""));
  if (prefixes.empty()) {
    std::fprintf(stderr,
                 "%s: no Wine prefix in the usual places of %s; name yours with WINEPREFIX\n",
                 kName, home.c_str());
    return 1;
  }
  std::string lines;
  for (const std::string& prefix : prefixes) {
    // Each state is found as a run in that prefix would find its file.
    setenv("WINEPREFIX", prefix.c_str(), 1);
    char state[16];
    std::snprintf(state, sizeof state, "%-14s", PrefixState().c_str());
    lines += std::string(state) + "  " + Printable(prefix) + "\n";
  }
  return WriteStandardOutput(lines, kName) ? 0 : 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answers and values are shown in the user's characters (Printable).
  std::setlocale(LC_CTYPE, "");
  const ProcessStart start = StartPosixProcess(argc, argv, kProgram);
  switch (start.action) {
    case ProcessAction::kExit: return start.exitCode;
    case ProcessAction::kCheck: return CheckPlotterSetup(false);
    case ProcessAction::kDiff: return CheckPlotterSetup(true);
    case ProcessAction::kList: return ListPrefixes();
    case ProcessAction::kUnattended: return RunUnattended(kName);
    case ProcessAction::kRun: break;
  }
  return RunAsked(kName);
}
