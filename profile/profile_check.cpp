#include "profile/profile_check.h"

#include <optional>

#include "ini/ini_text.h"
#include "profile/plotter_profile.h"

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
  // One copy, edited where it lies: each edit moves at most the bytes after
  // it, and one that changes nothing (a value already there) moves none.
  // Room for the 21 lines a run may add, so that no edit moves the copy.
  constexpr std::size_t kRoomForTheSettings = 4096;
  std::string result;
  result.reserve(file.size() + kRoomForTheSettings);
  result.assign(file);
  const std::string section = kVelorim415Profile.section;
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    const ProfileEdit edit = PlanProfileEdit(result, section, entry.key, entry.value);
    if (result.compare(edit.at, edit.removed, edit.inserted) != 0) {
      result.replace(edit.at, edit.removed, edit.inserted);
    }
  }
  return result;
}
