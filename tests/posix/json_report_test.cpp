#include "app/posix/json_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The differences of a file that lacks every setting, as the document
/// lists them: each key, null, and what a run writes.
std::string AllMissing() {
  return R"([{"key":"Default Plotter","reads":null,"writes":"Custom Plotter"},)"
         R"({"key":"Page Feed","reads":null,"writes":"0"},)"
         R"({"key":"Return to Start","reads":null,"writes":"0"},)"
         R"({"key":"Port","reads":null,"writes":"3"},)"
         R"({"key":"Rotate","reads":null,"writes":"0"},)"
         R"({"key":"Baud Rate","reads":null,"writes":"4"},)"
         R"({"key":"Data Bits","reads":null,"writes":"4"},)"
         R"({"key":"Flow Control","reads":null,"writes":"2"},)"
         R"({"key":"Parity","reads":null,"writes":"2"},)"
         R"({"key":"Stop Bits","reads":null,"writes":"0"},)"
         R"({"key":"RTS","reads":null,"writes":"1"},)"
         R"({"key":"DTR","reads":null,"writes":"1"},)"
         R"({"key":"Custom Plotter: Units Per MM","reads":null,"writes":"4000"},)"
         R"({"key":"Custom Plotter: Absolute","reads":null,"writes":"1"},)"
         R"({"key":"Custom Plotter: Initialization","reads":null,"writes":";:H A L0 ECN U U0,0"},)"
         R"({"key":"Custom Plotter: Pen Up","reads":null,"writes":"U"},)"
         R"({"key":"Custom Plotter: Pen Down","reads":null,"writes":"D"},)"
         R"({"key":"Custom Plotter: Terminator","reads":null,"writes":" "},)"
         R"({"key":"Custom Plotter: Delimeter","reads":null,"writes":","},)"
         R"({"key":"Custom Plotter: EndOfFile","reads":null,"writes":"U @ ;:H A L0 ECN U U0,0"},)"
         R"({"key":"OverCut","reads":null,"writes":"0"}])";
}

PrefixReport Report(PrefixState state, std::vector<ProfileDifference> differences = {},
                    std::string reason = {}) {
  PrefixReport report;
  report.prefix = "/p";
  report.file = state == PrefixState::kCannotTell ? "" : "/p/drive_c/windows/system/kelto.ini";
  report.state = state;
  report.reason = std::move(reason);
  report.differences = std::move(differences);
  return report;
}

struct JsonCase {
  const char* name;
  std::vector<PrefixReport> reports;
  std::string prefixes;  // the expected array
};

TEST(JsonReportTest, GivesEachPrefixItsStateAndDifferences) {
  using Kind = ProfileDifference::Kind;
  const std::string head = R"({"prefix":"/p","file":"/p/drive_c/windows/system/kelto.ini",)";
  const JsonCase cases[] = {
      {"none", {}, "[]"},
      {"configured",
       {Report(PrefixState::kConfigured)},
       "[" + head + R"("state":"configured","reason":null,"differences":[]}])"},
      {"one value, one key",
       {Report(PrefixState::kNotConfigured,
               {{Kind::kOtherValue, "Port", "3", "1"}, {Kind::kNoKey, "RTS", "1", {}}})},
       "[" + head +
           R"("state":"not-configured","reason":null,"differences":[)"
           R"({"key":"Port","reads":"1","writes":"3"},{"key":"RTS","reads":null,"writes":"1"}]}])"},
      {"no section",
       {Report(PrefixState::kNotConfigured, {{Kind::kNoSection, nullptr, nullptr, {}}})},
       "[" + head + R"("state":"not-configured","reason":null,"differences":)" + AllMissing() +
           "}]"},
      {"no file",
       {Report(PrefixState::kNoFile)},
       "[" + head + R"("state":"no-file","reason":null,"differences":)" + AllMissing() + "}]"},
      {"cannot tell",
       {Report(PrefixState::kCannotTell, {}, "cannot read '/p': Permission denied")},
       R"([{"prefix":"/p","file":null,"state":"cannot-tell",)"
       R"("reason":"cannot read '/p': Permission denied","differences":[]}])"},
      {"control characters escaped, bytes that are no UTF-8 replaced",
       {Report(PrefixState::kNotConfigured,
               {{Kind::kOtherValue, "Port", "3",
                 std::string("\x1B[2J\t\"\\\0\xC3\xA9 Caf\xE9 \xE9\x80 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xF0\x9F\x96\xA8 \xE2\x82", 38)}})},
       "[" + head +
           R"("state":"not-configured","reason":null,"differences":[)"
           R"({"key":"Port","reads":"\u001b[2J\t\"\\\u0000é Caf)" "\xEF\xBF\xBD" " " "\xEF\xBF\xBD\xEF\xBF\xBD"
           " " "\xEF\xBF\xBD\xEF\xBF\xBD" " " "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" " "
           "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" " " "\xF0\x9F\x96\xA8" " " "\xEF\xBF\xBD\xEF\xBF\xBD"
           R"(","writes":"3"}]}])"},
  };
  for (const JsonCase& c : cases) {
    EXPECT_EQ(JsonReport(c.reports), R"({"version":1,"prefixes":)" + c.prefixes + "}\n") << c.name;
  }
}

}  // namespace
