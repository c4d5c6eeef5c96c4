// Implements json_report.h with nlohmann-json, which escapes every control
// character (NUL included) as JSON requires.
#include "app/posix/json_report.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "profile/plotter_profile.h"

namespace {

// In the order the manual page lists the fields.
using json = nlohmann::ordered_json;

/// The length of the UTF-8 sequence at the start of `text`, or 0 when it
/// starts with none (a stray byte, an overlong form, a surrogate, a code
/// point past U+10FFFF, a sequence cut short).
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

/// `text` with each byte that is not part of a UTF-8 sequence replaced by
/// U+FFFD: a value of the ANSI code page, or of no encoding at all, still
/// shows where its bytes were, and the document stays valid JSON.
std::string AsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
    } else {
      out.append(text.data(), length);
      text.remove_prefix(length);
    }
  }
  return out;
}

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
    add(difference.key, missing ? json(nullptr) : json(AsUtf8(difference.found)),
        difference.written);
  }
  return differences;
}

json Entry(const PrefixReport& report) {
  return {
      {"prefix", AsUtf8(report.prefix)},
      {"file", report.file.empty() ? json(nullptr) : json(AsUtf8(report.file))},
      {"state", StateName(report.state)},
      {"reason",
       report.state == PrefixState::kCannotTell ? json(AsUtf8(report.reason)) : json(nullptr)},
      {"differences", Differences(report)},
  };
}

}  // namespace

std::string JsonReport(const std::vector<PrefixReport>& reports) {
  json prefixes = json::array();
  for (const PrefixReport& report : reports) prefixes.push_back(Entry(report));
  const json document = {{"version", kJsonReportVersion}, {"prefixes", std::move(prefixes)}};
  return document.dump() + "\n";
}
