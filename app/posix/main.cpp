// Process entry of the POSIX build. Unlike the Windows program, which reads
// no command line, this one takes options as Linux programs do (see
// app/posix/command_line.h): --help, --version, and for unattended use
// --yes, --check (with --diff or --json), --list (with --json) and --all.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/posix/command_line.h"
#include "app/posix/posix_run.h"
#include "app/posix/json_report.h"
#include "app/posix/prefix_report.h"
#include "app/posix/profile_diff.h"
#include "platform/posix/terminal/terminal_box.h"
#include "platform/posix/wine/prefix_search.h"
#include "platform/posix/wine/wine_prefix.h"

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

/// Says `report`'s reason on stderr when it has one, after its prefix when
/// `named`.
void SayWhyItCannotBeTold(const PrefixReport& report, bool named) {
  if (report.state != PrefixState::kCannotTell) return;
  const std::string where = named ? "'" + Printable(report.prefix) + "': " : "";
  std::fprintf(stderr, "%s: %s%s\n", kName, where.c_str(), report.reason.c_str());
}

/// What --check, --check --diff and --check --json answer on `reports`, on
/// stdout; the reasons of those that cannot be told on stderr. diff(1)'s
/// exit status over them all (ExitStatus), and 2 when stdout cannot take
/// the answer, as for diff.
int Answer(std::vector<PrefixReport> reports, bool asDiff, bool asJson, bool named) {
  const int status = ExitStatus(reports);
  std::string answer;
  try {
    if (asJson) answer = JsonReport(reports);
    for (PrefixReport& report : reports) {
      SayWhyItCannotBeTold(report, named);
      if (asJson || report.state == PrefixState::kCannotTell) continue;
      if (asDiff) {
        const bool present = report.state != PrefixState::kNoFile;
        answer += ProfileDiff(std::move(report.bytes), present, report.file);
      } else {
        answer += Verdict(report);
      }
    }
  } catch (const std::exception& error) {  // the memory for a diff, say
    std::fprintf(stderr, "%s: %s\n", kName, error.what());
    return 2;
  }
  return WriteStandardOutput(answer, kName) ? status : 2;
}

/// The prefixes in the usual places of the home directory; stores in
/// `status` 2 when there is no home, 1 when none is found (said on stderr).
std::vector<FoundPrefix> UsualPrefixes(int* status) {
  std::string problem;
  const std::string home = HomeDirectory(&problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", kName, problem.c_str());
    *status = 2;
    return {};
  }
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::vector<FoundPrefix> prefixes =
      FindWinePrefixes(PrefixPlaces(home, dataHome ? dataHome : ""));
  if (prefixes.empty()) {
    std::fprintf(stderr,
                 "%s: no Wine prefix in the usual places of '%s'; name yours with WINEPREFIX\n",
                 kName, home.c_str());
    *status = 1;
  }
  return prefixes;
}

/// The report on each of `prefixes`, in order, with the file's bytes only
/// when `keepBytes` (for --diff): the others need not be held at once.
std::vector<PrefixReport> Reports(const std::vector<FoundPrefix>& prefixes, bool keepBytes) {
  std::vector<PrefixReport> reports;
  for (const FoundPrefix& prefix : prefixes) {
    reports.push_back(ReportOnPrefix(prefix.path, kProgram.prefixMaker, prefix.problem));
    if (!keepBytes) std::string().swap(reports.back().bytes);
  }
  return reports;
}

/// The empty document a search that found nothing answers with, for
/// scripts that always parse stdout; the status stays the search's.
int NoneFound(int status, bool asJson) {
  if (status != 1 || !asJson) return status;
  return WriteStandardOutput(JsonReport({}), kName) ? status : 2;
}

/// --list: each prefix in the usual places, one a line, its state (a word
/// without blanks) and then the path to give as WINEPREFIX; or with
/// `asJson` the document of JsonReport. --check's exit status over them
/// all; 1 when none is found, 2 on trouble.
int ListPrefixes(bool asJson) {
  int status = 0;
  const std::vector<FoundPrefix> prefixes = UsualPrefixes(&status);
  if (status != 0) return NoneFound(status, asJson);
  const std::vector<PrefixReport> reports = Reports(prefixes, false);
  if (asJson) return Answer(reports, false, true, true);
  std::string lines;
  for (const PrefixReport& report : reports) {
    SayWhyItCannotBeTold(report, true);
    char state[16];
    std::snprintf(state, sizeof state, "%-14s", StateName(report.state));
    lines += std::string(state) + "  " + Printable(report.prefix) + "\n";
  }
  return WriteStandardOutput(lines, kName) ? ExitStatus(reports) : 2;
}

/// --check (with --diff or --json) in the prefix the command line chose.
int CheckPrefix(const ProcessStart& start, bool asDiff) {
  // Moved, not listed in braces: an initializer list copies the file's bytes.
  std::vector<PrefixReport> reports;
  reports.push_back(ReportOnPrefix(start.prefix, kProgram.prefixMaker, start.prefixProblem));
  return Answer(std::move(reports), asDiff, start.json, false);
}

/// --check --all: as --check, of every prefix --list finds.
int CheckAll(const ProcessStart& start, bool asDiff) {
  int status = 0;
  const std::vector<FoundPrefix> prefixes = UsualPrefixes(&status);
  if (status != 0) return NoneFound(status, start.json);
  return Answer(Reports(prefixes, asDiff), asDiff, start.json, true);
}

/// --yes --all, and --all after one question: configures every prefix
/// --list finds, one line each; 1 when one failed or none was found.
int ConfigureAll(bool asked) {
  int status = 0;
  const std::vector<FoundPrefix> prefixes = UsualPrefixes(&status);
  if (status != 0) return status;
  std::vector<ConfigureTarget> targets;
  for (const FoundPrefix& prefix : prefixes) {
    const std::string& problem = prefix.problem;
    targets.push_back(
        {prefix.path, problem.empty() ? CheckWinePrefix(prefix.path, kProgram.prefixMaker) : problem});
  }
  return ConfigureEach(kName, targets, asked);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answers and values are shown in the user's characters (Printable).
  std::setlocale(LC_CTYPE, "");
  const ProcessStart start = StartPosixProcess(argc, argv, kProgram);
  if (start.action == ProcessAction::kExit) {
    if (start.refusal.empty()) return start.exitCode;
    return RefusedBeforeAsking(kName, start.refusal, start.exitCode);
  }
  if (start.action == ProcessAction::kList) return ListPrefixes(start.json);
  const bool diff = start.action == ProcessAction::kDiff;
  const bool check = diff || start.action == ProcessAction::kCheck;
  if (start.all) {
    if (check) return CheckAll(start, diff);
    return ConfigureAll(start.action == ProcessAction::kRun);
  }
  if (check) return CheckPrefix(start, diff);
  // The one prefix of this run, named once for every stand-in it reaches.
  UseWinePrefix(start.prefix);
  if (start.action == ProcessAction::kUnattended) return RunUnattended(kName);
  return RunAsked(kName);
}
