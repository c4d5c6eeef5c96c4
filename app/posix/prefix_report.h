// What --check, --list and --all find in a Wine prefix: the state of its
// kelto.ini as the plotter application will read it, and why when it
// cannot be told. Reads only.
#pragma once

#include <string>
#include <vector>

#include "profile/profile_check.h"

enum class PrefixState { kConfigured, kNotConfigured, kNoFile, kCannotTell };

struct PrefixReport {
  std::string prefix;
  std::string file;    // kelto.ini's Unix path as a user reads it; empty when unknown
  PrefixState state = PrefixState::kCannotTell;
  std::string reason;  // why it cannot be told, for kCannotTell
  std::vector<ProfileDifference> differences;  // as ProfileDifferences, for kNotConfigured
  std::string bytes;   // the file, for kConfigured and kNotConfigured
};

/// The report on `prefix`, which it makes the prefix of this run
/// (UseWinePrefix) to find kelto.ini where a run in it would; `problem`,
/// when not empty, is why the prefix was already refused. A prefix Wine
/// would refuse (CheckWinePrefix, with `prefixMaker`) or a file that cannot
/// be read cannot be told, with the reason.
PrefixReport ReportOnPrefix(const std::string& prefix, const char* prefixMaker,
                            const std::string& problem = {});

/// The state as a word that scripts match: "configured", "not-configured",
/// "no-file", "cannot-tell".
const char* StateName(PrefixState state);

/// diff(1)'s exit status over every report: 2 when one cannot be told, else
/// 1 when one is not configured (or has no file), else 0.
int ExitStatus(const std::vector<PrefixReport>& reports);

/// --check's verdict on one report, in lines for people: a line per setting
/// that differs, then the summary after the file's path.
std::string Verdict(const PrefixReport& report);

/// A value as a message shows it: quoted and made printable, "" for nothing,
/// a value of blanks alone named ("(one space)"), cut short when long.
std::string ShownValue(const std::string& value);
