#include "profile/profile_check.h"

#include <optional>

#include "ini/ini_text.h"
#include "profile/plotter_profile.h"

// The raw text after '=' is compared, untrimmed: that is what the writer
// writes, and what it leaves alone when it is already so.
ProfileDifference FirstProfileDifference(std::string_view file) {
  ProfileDifference difference;
  const std::string section = kVelorim415Profile.section;
  if (!HasProfileSection(file, section)) {
    difference.kind = ProfileDifference::Kind::kNoSection;
    return difference;
  }
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    const std::optional<std::string> value = FindProfileString(file, section, entry.key);
    if (value && *value == entry.value) continue;
    difference.kind = value ? ProfileDifference::Kind::kOtherValue
                            : ProfileDifference::Kind::kNoKey;
    difference.key = entry.key;
    difference.expected = entry.value;
    difference.found = value.value_or("");
    return difference;
  }
  return difference;
}
