#include "profile/profile_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/expected_profile.h"

namespace {

using Kind = ProfileDifference::Kind;

/// The file a fresh run leaves, with `from` replaced by `to` once.
std::string Fresh(const std::string& from = "", const std::string& to = "") {
  std::string file = "[" + std::string(kExpectedSection) + "]\r\n";
  for (const auto& [key, value] : kExpectedProfile) file += key + ("=" + std::string(value)) + "\r\n";
  if (!from.empty()) file.replace(file.find(from), from.size(), to);
  return file;
}

std::string WithoutCr(std::string file) {
  file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
  return file;
}

std::string Utf16Le(const std::string& ansi) {
  std::string wide = "\xFF\xFE";
  for (const char c : ansi) wide += std::string{c, '\0'};
  return wide;
}

/// Each difference as "kind key=found", kind 'S' (no section), 'K' (no
/// key) or 'V' (another value).
std::vector<std::string> Described(const std::vector<ProfileDifference>& differences) {
  std::vector<std::string> described;
  for (const ProfileDifference& d : differences) {
    const char kind = d.kind == Kind::kNoSection ? 'S' : d.kind == Kind::kNoKey ? 'K' : 'V';
    described.push_back(std::string(1, kind) + " " + (d.key ? d.key : "") +
                        (d.kind == Kind::kOtherValue ? "=" + d.found : ""));
  }
  return described;
}

struct CheckCase {
  const char* name;
  std::string file;
  std::vector<std::string> differences;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class ProfileDifferencesTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ProfileDifferencesTest, ListsWhatTheApplicationWouldReadOtherwise) {
  EXPECT_EQ(Described(ProfileDifferences(GetParam().file)), GetParam().differences);
}

const CheckCase kCheckCases[] = {
    {"Fresh", Fresh(), {}},
    {"Empty", "", {"S "}},
    {"OtherSectionsOnly", "[Fonts]\r\nSize=12\r\n", {"S "}},
    {"NamesInOtherCase", Fresh("[Plotter Settings]", "[plotter SETTINGS]"), {}},
    {"KeyInOtherCaseAndPadded", Fresh("Port=3", "  PORT\t=3"), {}},
    {"LfEndings", WithoutCr(Fresh()), {}},
    {"LastLineUnterminated", Fresh().substr(0, Fresh().size() - 2), {}},
    {"Utf16", Utf16Le(Fresh()), {}},
    // The reader trims blanks around a value, then one pair of quotes.
    {"BlanksAroundValue", Fresh("Port=3", "Port= \t3\v\f "), {}},
    {"TerminatorEmptiedByWine", Fresh("Terminator= ", "Terminator="), {}},
    {"TerminatorTwoSpaces", Fresh("Terminator= ", "Terminator=  "), {}},
    {"TerminatorQuotedBlank", Fresh("Terminator= ", "Terminator=\" \""), {"V Custom Plotter: Terminator= "}},
    {"DoubleQuoted", Fresh("Port=3", "Port=\"3\""), {}},
    {"SingleQuoted", Fresh("Port=3", "Port= '3' "), {}},
    {"UnmatchedQuotes", Fresh("Port=3", "Port=\"3'"), {"V Port=\"3'"}},
    {"KeyWithoutEquals", Fresh("Port=3", "Port"), {"V Port="}},
    {"OtherValue", Fresh("Port=3", "Port=1"), {"V Port=1"}},
    {"ValueInOtherCase", Fresh("Pen Up=U", "Pen Up=u"), {"V Custom Plotter: Pen Up=u"}},
    {"InnerBlankCounts", Fresh("U @ ;", "U  @ ;"),
     {"V Custom Plotter: EndOfFile=U  @ ;:H A L0 ECN U U0,0"}},
    {"CommentedKey", Fresh("Port=3", ";Port=3"), {"K Port"}},
    {"FirstOfTwoWins", Fresh("Port=3", "Port=1\r\nPort=3"), {"V Port=1"}},
    {"SettingInAnotherSection", Fresh("OverCut=0\r\n", "[Other]\r\nOverCut=0\r\n"), {"K OverCut"}},
    {"SpelledDelimiter", Fresh("Delimeter=", "Delimiter="), {"K Custom Plotter: Delimeter"}},
    {"EverySettingInOrder",
     Fresh("Page Feed=0", "Page Feed=1").replace(Fresh().find("OverCut=0"), 9, "OverCut=2"),
     {"V Page Feed=1", "V OverCut=2"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ProfileDifferencesTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return info.param.name; });

TEST(ProfileDifferencesTest, AnEmptySectionLacksAll21) {
  const auto differences = ProfileDifferences("[Plotter Settings]\r\n");
  ASSERT_EQ(differences.size(), 21u);
  EXPECT_STREQ(differences.front().key, "Default Plotter");
  EXPECT_STREQ(differences.back().key, "OverCut");
  EXPECT_STREQ(differences[17].written, " ");
}

TEST(ProfileAfterRunTest, IsTheFreshFileForNothingAndLeavesOtherBytes) {
  EXPECT_EQ(ProfileAfterRun(""), Fresh());
  EXPECT_EQ(ProfileAfterRun(Fresh()), Fresh());
  const std::string wine = Fresh("Terminator= ", "Terminator=");
  EXPECT_EQ(ProfileAfterRun(wine), Fresh());
  EXPECT_EQ(ProfileAfterRun("; note\n[Fonts]\nSize=12\n"),
            "; note\n[Fonts]\nSize=12\n" + WithoutCr(Fresh()));
}

}  // namespace
