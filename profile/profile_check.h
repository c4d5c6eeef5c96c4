// Whether a profile file already holds the Velorim-415 settings, judged as
// the plotter application will read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ini/ini_text.h"  // ValueAsRead

struct ProfileDifference {
  enum class Kind {
    kNoSection,   // the file has no section "Plotter Settings"
    kNoKey,       // the section lacks `key`
    kOtherValue,  // `key` reads as `found`, where a run writes `written`
  };
  Kind kind;
  const char* key = nullptr;      // null for kNoSection
  const char* written = nullptr;  // the value a run writes, as written
  std::string found;              // what the reader returns, for kOtherValue
};

/// Every entry of kVelorim415Profile, in the order of writing, that the
/// profile text `file` would not give the application as a run gives it;
/// only kNoSection when the section is missing; empty when configured.
/// Section and key are found as the reader finds them (ini_text.h): in any
/// case, blanks around the names ignored, the first of each winning. Values
/// are compared as read (ValueAsRead), case and inner blanks counting, so a
/// Terminator written as "" by Wine's writer reads as the " " a run writes.
std::vector<ProfileDifference> ProfileDifferences(std::string_view file);

/// `file` as a run would leave it: the 21 writes made by the writer's own
/// text edit (SetProfileString), in order, into the bytes given.
std::string ProfileAfterRun(std::string_view file);
