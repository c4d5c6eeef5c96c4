#include "profile/profile_check.h"

#include <optional>

#include "ini/ini_text.h"
#include "profile/plotter_profile.h"

namespace {

// The blanks the reader drops around a value. Wine's writer drops the
// leading ones too, which is why a file it wrote must be judged by reading.
bool IsValueBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

std::string ValueAsRead(std::string_view raw) {
  while (!raw.empty() && IsValueBlank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && IsValueBlank(raw.back())) raw.remove_suffix(1);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
      raw.back() == raw.front()) {
    raw = raw.substr(1, raw.size() - 2);
  }
  return std::string(raw);
}

std::vector<ProfileDifference> ProfileDifferences(std::string_view file) {
  using Kind = ProfileDifference::Kind;
  const std::string section = kVelorim415Profile.section;
  if (!HasProfileSection(file, section)) return {{Kind::kNoSection, nullptr, nullptr, {}}};
  std::vector<ProfileDifference> differences;
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    const std::optional<std::string> raw = FindProfileString(file, section, entry.key);
    if (!raw) {
      differences.push_back({Kind::kNoKey, entry.key, entry.value, {}});
      continue;
    }
    std::string found = ValueAsRead(*raw);
    if (found != ValueAsRead(entry.value)) {
      differences.push_back({Kind::kOtherValue, entry.key, entry.value, std::move(found)});
    }
  }
  return differences;
}

std::string ProfileAfterRun(std::string_view file) {
  std::string result(file);
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    result = SetProfileString(result, kVelorim415Profile.section, entry.key, entry.value);
  }
  return result;
}
