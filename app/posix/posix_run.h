// The run of the POSIX entry, with its boxes or with --yes: the run
// sequence under the default error handling, and what the Linux user reads
// besides the boxes. Each failure's cause reaches stderr by one path: the
// stand-in that failed leaves it (platform/failure_cause.h), a refused
// write's travels in the error TIniFile raises, and the boxes' is taken once
// the run is over.
#pragma once

#include <string>
#include <vector>

/// The run with its boxes: the exit status. A refused write says on stderr,
/// before its unchanged error box, which Linux file it was, which step
/// failed, why and what to do; a question left without an answer, or a box
/// that could not be shown, fails the run after the fact (1), whatever was
/// written.
/// Without a controlling terminal, on a desktop (ThisProcessShowsWindows),
/// the boxes are windows, and the error box shows that line too.
int RunAsked(const char* programName);

/// A run that would have asked, refused before its question (a prefix Wine
/// would refuse, a run through sudo) with `line` on stderr: on a desktop
/// (ThisProcessShowsWindows), whose user has no terminal to read that
/// line, the error box shows it as a window; where no window can be shown,
/// stderr says why. Returns `status`, the refusal's.
int RefusedBeforeAsking(const char* programName, const std::string& line, int status);

/// --yes: the run after a Yes, with no box; the notice is its one line on
/// stdout, and a failure to write it fails the run. It reads no input, so
/// that an error box, the one box left, waits for nobody.
int RunUnattended(const char* programName);

/// A prefix for ConfigureEach, and why it cannot be worked in, if it cannot.
struct ConfigureTarget {
  std::string prefix;
  std::string problem;
};

/// --all: after one question when `ask` (No: nothing is done, 0), makes
/// each target in turn the prefix of this run and writes the profile there
/// as --yes does, with no box: "<prefix>: Settings applied" on stdout, or
/// the prefix and the cause of the refusal on stderr, then the next one.
/// Returns 1 when one failed or a line could not be written, else 0.
int ConfigureEach(const char* programName, const std::vector<ConfigureTarget>& targets, bool ask);
