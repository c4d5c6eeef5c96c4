// The start of the POSIX process: its standard streams, its command line and
// the Wine prefix it works in, all settled before anything is asked. Knows
// the program only through ProgramInfo.
#pragma once

#include <string>
#include <string_view>

/// What the entry tells the process start about its program.
struct ProgramInfo {
  const char* name;         // begins every message and the usage
  const char* version;      // printed by --version after the name
  const char* description;  // the help's lines under the usage line
  const char* prefixMaker;  // besides wineboot, what creates a prefix
  const char* copyright;    // the lines --version prints under the version
  const char* license;
};

enum class ProcessAction {
  kExit,        // done already: help, version, or a refusal said on stderr
  kRun,         // run the program: ask, write, report
  kUnattended,  // --yes: write without asking, report in one line
  kCheck,       // only tell whether the prefix is configured; write nothing
  kDiff,        // --check --diff: show what a run would change; write nothing
  kList,        // list the prefixes in the usual places, each with its state
};

struct ProcessStart {
  ProcessAction action = ProcessAction::kExit;
  int exitCode = 0;    // for kExit
  bool json = false;   // --json: --check and --list answer in one JSON document
  bool all = false;    // --all: every prefix --list finds, not the one of WINEPREFIX
  std::string prefix;  // the prefix Wine would choose, for one prefix's actions
  std::string prefixProblem;  // with --json: why that prefix cannot be worked in
  // For kExit after a refusal of a run that would have asked its question
  // (neither --yes, --check nor --list): the line said on stderr.
  std::string refusal;
};

/// Keeps the standard streams safe (ProtectStandardStreams), parses the
/// options as GNU getopt_long does (-h/--help, -V/--version, -y/--yes,
/// --check, --diff with --check, --list, --json with --check or --list,
/// --all with --yes or --check or alone; "--" ends them; unique
/// abbreviations of long ones count), refuses a run through sudo that would
/// take root's prefix (SudoRefusal) and checks the Wine prefix as Wine does
/// (CheckWinePrefix; not for --list and --all, which find their own, nor
/// for --check --json, whose document tells why instead). Help and version
/// go to stdout and exit 0, or 1 when stdout cannot take them; a usage
/// error is one line on stderr and a pointer to --help, exit 2; a refusal
/// is one line on stderr, exit 1 (2 with --check or --list, which then
/// cannot tell), kept in `refusal` too for a run that would have asked.
ProcessStart StartPosixProcess(int argc, char* argv[], const ProgramInfo& program);

/// Writes `text` to stdout. When that fails (a full disk, a stdout that was
/// closed), says so on stderr after `name` and returns false.
bool WriteStandardOutput(std::string_view text, const char* name);

/// Reopens each closed standard descriptor (0, 1, 2) on /dev/null, opened
/// so that using it still fails with EBADF as before, so that no file the
/// process opens takes its number and receives a box; and ignores SIGPIPE,
/// so that a reader gone away fails the writes instead of ending the
/// process. Call it first thing in main.
void ProtectStandardStreams();
