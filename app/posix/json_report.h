// The answer of --check --json and --list --json: one JSON document for
// scripts, its layout described in the manual page. Pure: no system call.
#pragma once

#include <string>
#include <vector>

#include "app/posix/prefix_report.h"

/// The layout's version: raised whenever a field changes meaning or goes.
inline constexpr int kJsonReportVersion = 1;

/// {"version":1,"prefixes":[...]}, an entry for each report in order, on one
/// line with its LF: "prefix", "file" (null when unknown), "state"
/// (StateName), "reason" (null but for cannot-tell) and "differences", each
/// setting a run would change the application's reading of: "key", "reads"
/// (null where the key or its section or the file is missing) and "writes".
/// Every text is UTF-8: each byte of a value, path or reason that is not
/// part of a UTF-8 sequence becomes U+FFFD.
std::string JsonReport(const std::vector<PrefixReport>& reports);
