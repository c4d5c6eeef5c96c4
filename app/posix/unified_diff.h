// A unified diff of two texts, as `diff -u` prints it. Pure: no system call.
#pragma once

#include <string>
#include <string_view>

/// The hunks that turn `before` into `after`, line by line (a line ends at
/// LF and keeps it, and any CR before it), with three lines of context, under
/// the headers "--- `beforeLabel`" and "+++ `afterLabel`"; a last line
/// without LF is followed by "\ No newline at end of file". Empty when the
/// texts are equal.
std::string UnifiedDiff(std::string_view before, std::string_view after,
                        const std::string& beforeLabel, const std::string& afterLabel);
