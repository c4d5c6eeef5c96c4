// Implements json_report.h with nlohmann-json, which escapes every control
// character and, told to, replaces what is no UTF-8.
#include "app/posix/json_report.h"

#include <nlohmann/json.hpp>

#include "profile/plotter_profile.h"

namespace {

// In the order the manual page lists the fields.
using json = nlohmann::ordered_json;

json Differences(const PrefixReport& report) {
  json differences = json::array();
  const auto add = [&](const char* key, json reads, const char* writes) {
    differences.push_back({{"key", key}, {"reads", std::move(reads)}, {"writes", writes}});
  };
  const bool noSection = !report.differences.empty() &&
                         report.differences.front().kind == ProfileDifference::Kind::kNoSection;
  if (report.state == PrefixState::kNoFile || noSection) {
    // A run writes every setting, and the application reads none of them.
    for (const ProfileEntry& entry : kVelorim415Profile.entries) add(entry.key, nullptr, entry.value);
    return differences;
  }
  for (const ProfileDifference& difference : report.differences) {
    const bool missing = difference.kind == ProfileDifference::Kind::kNoKey;
    add(difference.key, missing ? json(nullptr) : json(difference.found), difference.written);
  }
  return differences;
}

json Entry(const PrefixReport& report) {
  return {
      {"prefix", report.prefix},
      {"file", report.file.empty() ? json(nullptr) : json(report.file)},
      {"state", StateName(report.state)},
      {"reason", report.state == PrefixState::kCannotTell ? json(report.reason) : json(nullptr)},
      {"differences", Differences(report)},
  };
}

}  // namespace

std::string JsonReport(const std::vector<PrefixReport>& reports) {
  json prefixes = json::array();
  for (const PrefixReport& report : reports) prefixes.push_back(Entry(report));
  const json document = {{"version", kJsonReportVersion}, {"prefixes", std::move(prefixes)}};
  return document.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}
