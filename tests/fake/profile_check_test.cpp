#include "profile/profile_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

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

struct CheckCase {
  const char* name;
  std::string file;
  Kind kind;
  const char* key;    // the first setting that differs
  std::string found;  // what it holds
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class FirstProfileDifferenceTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FirstProfileDifferenceTest, NamesTheFirstSettingThatDiffers) {
  const CheckCase& c = GetParam();
  const ProfileDifference difference = FirstProfileDifference(c.file);
  EXPECT_EQ(difference.kind, c.kind);
  if (c.key) {
    ASSERT_NE(difference.key, nullptr);
    EXPECT_STREQ(difference.key, c.key);
    EXPECT_EQ(difference.found, c.found);
  }
}

std::string Utf16Le(const std::string& ansi) {
  std::string wide = "\xFF\xFE";
  for (const char c : ansi) wide += std::string{c, '\0'};
  return wide;
}

const CheckCase kCheckCases[] = {
    {"Fresh", Fresh(), Kind::kNone, nullptr, ""},
    {"Empty", "", Kind::kNoSection, nullptr, ""},
    {"OtherSectionsOnly", "[Fonts]\r\nSize=12\r\n", Kind::kNoSection, nullptr, ""},
    {"EmptySection", "[Plotter Settings]\r\n", Kind::kNoKey, "Default Plotter", ""},
    {"NamesInOtherCase", Fresh("[Plotter Settings]", "[plotter SETTINGS]"), Kind::kNone,
     nullptr, ""},
    {"KeyInOtherCaseAndPadded", Fresh("Port=3", "  PORT\t=3"), Kind::kNone, nullptr, ""},
    {"LfEndings", WithoutCr(Fresh()), Kind::kNone, nullptr, ""},
    {"LastLineUnterminated", Fresh().substr(0, Fresh().size() - 2), Kind::kNone, nullptr, ""},
    {"Utf16", Utf16Le(Fresh()), Kind::kNone, nullptr, ""},
    {"OtherValue", Fresh("Port=3", "Port=1"), Kind::kOtherValue, "Port", "1"},
    {"BlankAfterValue", Fresh("Port=3", "Port=3 "), Kind::kOtherValue, "Port", "3 "},
    {"BlankBeforeValue", Fresh("Port=3", "Port= 3"), Kind::kOtherValue, "Port", " 3"},
    {"TerminatorEmpty", Fresh("Terminator= ", "Terminator="), Kind::kOtherValue,
     "Custom Plotter: Terminator", ""},
    {"TerminatorTwoSpaces", Fresh("Terminator= ", "Terminator=  "), Kind::kOtherValue,
     "Custom Plotter: Terminator", "  "},
    {"KeyWithoutEquals", Fresh("Port=3", "Port"), Kind::kOtherValue, "Port", ""},
    {"CommentedKey", Fresh("Port=3", ";Port=3"), Kind::kNoKey, "Port", ""},
    {"FirstOfTwoWins", Fresh("Port=3", "Port=1\r\nPort=3"), Kind::kOtherValue, "Port", "1"},
    {"SettingInAnotherSection", Fresh("OverCut=0\r\n", "[Other]\r\nOverCut=0\r\n"),
     Kind::kNoKey, "OverCut", ""},
    {"SpelledDelimiter", Fresh("Delimeter=", "Delimiter="), Kind::kNoKey,
     "Custom Plotter: Delimeter", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, FirstProfileDifferenceTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return info.param.name; });

TEST(FirstProfileDifferenceTest, ReportsSettingsInTheOrderOfWriting) {
  const std::string file = Fresh("OverCut=0", "OverCut=1");
  const std::string both = file.substr(0, file.find("Page Feed=0")) + "Page Feed=1" +
                           file.substr(file.find("Page Feed=0") + 11);
  EXPECT_STREQ(FirstProfileDifference(both).key, "Page Feed");
}

}  // namespace
