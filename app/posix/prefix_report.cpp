// Implements prefix_report.h over profile_reading.h and profile/.
#include "app/posix/prefix_report.h"

#include <algorithm>
#include <exception>

#include "platform/posix/files/profile_reading.h"
#include "platform/posix/terminal/terminal_box.h"
#include "platform/posix/wine/wine_prefix.h"
#include "profile/profile_location.h"

// Fills the report in stages and returns at the first obstacle. Each return with a reason, the
// catch included, leaves the state as PrefixReport initialises it, because the state is assigned
// only once the outcome is known. A problem the caller already found is taken as the reason
// without checking the prefix again.
PrefixReport ReportOnPrefix(const std::string& prefix, const char* prefixMaker,
                            const std::string& problem) {
  PrefixReport report;
  report.prefix = prefix;
  report.reason = problem.empty() ? CheckWinePrefix(prefix, prefixMaker) : problem;
  if (!report.reason.empty()) return report;
  // Must come before the path is resolved: the prefix is set for the whole process, so a caller
  // looping over several prefixes has to switch it on each pass.
  UseWinePrefix(prefix);
  try {
    ProfileFileRead file = ReadProfileFile(ResolveProfilePath());
    report.file = PlainUnixPath(file.unixPath);
    switch (file.result) {
      case ProfileFileRead::Result::kFailed:
        report.reason = "cannot read '" + report.file + "': " + file.reason;
        return report;
      // A missing file is an answer, not a failure: reason and differences stay empty, and
      // JsonReport lists the whole profile for this state.
      case ProfileFileRead::Result::kMissing: report.state = PrefixState::kNoFile; return report;
      case ProfileFileRead::Result::kRead: break;
    }
    report.bytes = std::move(file.bytes);
    // Compares report.bytes, since file.bytes has just been moved from.
    report.differences = ProfileDifferences(report.bytes);
    report.state =
        report.differences.empty() ? PrefixState::kConfigured : PrefixState::kNotConfigured;
  } catch (const std::exception& error) {
    report.reason = error.what();
  }
  return report;
}

const char* StateName(PrefixState state) {
  switch (state) {
    case PrefixState::kConfigured: return "configured";
    case PrefixState::kNotConfigured: return "not-configured";
    case PrefixState::kNoFile: return "no-file";
    case PrefixState::kCannotTell: break;
  }
  return "cannot-tell";
}

int ExitStatus(const std::vector<PrefixReport>& reports) {
  const auto any = [&](auto test) { return std::any_of(reports.begin(), reports.end(), test); };
  // Tested first so that one unreadable prefix outweighs the rest: configured, no-file and
  // cannot-tell together give 2, the first two alone 1. An empty list gives 0, so callers handle
  // "none found" beforehand.
  if (any([](const PrefixReport& r) { return r.state == PrefixState::kCannotTell; })) return 2;
  if (any([](const PrefixReport& r) { return r.state != PrefixState::kConfigured; })) return 1;
  return 0;
}

std::string ShownValue(const std::string& value) {
  constexpr std::size_t kLongest = 60;
  // Blanks would be hard to count between quotes, so three spaces show as (3 spaces). An empty
  // value falls through and shows as "".
  if (!value.empty() && value.find_first_not_of(' ') == std::string::npos) {
    return value.size() == 1 ? "(one space)" : "(" + std::to_string(value.size()) + " spaces)";
  }
  // The limit counts bytes of the raw value, before Printable: 61 bytes show as the first 60 and
  // three dots.
  return "\"" + Printable(value.substr(0, kLongest)) + (value.size() > kLongest ? "..." : "") +
         "\"";
}

namespace {

/// One line for a setting the application would not read as a run leaves it.
std::string DifferenceLine(const ProfileDifference& difference) {
  const std::string key = "\"" + std::string(difference.key) + "\"";
  const std::string written = ShownValue(difference.written);
  if (difference.kind == ProfileDifference::Kind::kNoKey) {
    return key + " is missing; a run writes " + written + "\n";
  }
  return key + " reads " + ShownValue(difference.found) + "; a run writes " + written + "\n";
}

}  // namespace

std::string Verdict(const PrefixReport& report) {
  const std::string& path = report.file;
  switch (report.state) {
    case PrefixState::kConfigured: return path + ": configured for the Velorim-415\n";
    case PrefixState::kNoFile: return path + ": not configured: no such file\n";
    case PrefixState::kCannotTell: return {};
    case PrefixState::kNotConfigured: break;
  }
  const std::vector<ProfileDifference>& differences = report.differences;
  // front() is valid because ReportOnPrefix sets kNotConfigured only when there are differences.
  if (differences.front().kind == ProfileDifference::Kind::kNoSection) {
    return path + ": not configured: no section [Plotter Settings]\n";
  }
  std::string lines;
  for (const ProfileDifference& difference : differences) lines += DifferenceLine(difference);
  return lines + path + ": not configured: " + std::to_string(differences.size()) +
         " of 21 settings differ\n";
}
