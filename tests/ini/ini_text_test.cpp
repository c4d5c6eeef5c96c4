#include "ini/ini_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

struct EditCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

using namespace std::string_literals;

const EditCase kEditCases[] = {
    {"NewFile", "", "Plotter Settings", "Port", "3",
     "[Plotter Settings]\r\nPort=3\r\n"},
    {"SpaceValueStoredAsGiven", "", "Plotter Settings", "Custom Plotter: Terminator",
     " ", "[Plotter Settings]\r\nCustom Plotter: Terminator= \r\n"},
    {"ReplacesOnlyTheValue", "[S]\r\nPort=1\r\nRTS=0\r\n", "S", "port", "3",
     "[S]\r\nPort=3\r\nRTS=0\r\n"},
    {"NamesTrimmedAndCaseFolded", "[ s ]\r\n  PORT  =  1\r\n", "S", "Port", "3",
     "[ s ]\r\n  PORT  =3\r\n"},
    {"HeaderFollowedByText", "[S] ; note\r\nPort=1\r\n", "S", "Port", "3",
     "[S] ; note\r\nPort=3\r\n"},
    {"HeaderNameRunsToTheLastBracket", "[S] ; see [T]\r\nPort=1\r\n", "S", "Port",
     "3", "[S] ; see [T]\r\nPort=1\r\n[S]\r\nPort=3\r\n"},
    {"BracketWithoutCloseIsNoHeader", "[S\r\nPort=1\r\n", "S", "Port", "3",
     "[S\r\nPort=1\r\n[S]\r\nPort=3\r\n"},
    {"ControlBlanksTrimmed", "[\vS\f]\r\n\x1APort\v=1\r\n", "S", "Port", "3",
     "[\vS\f]\r\n\x1APort\v=3\r\n"},
    {"NulEndsAName", "[S\0 old]\r\nPort\0 old=1\r\n"s, "S", "Port", "3",
     "[S\0 old]\r\nPort\0 old=3\r\n"s},
    {"KeyLineWithoutEquals", "[S]\nPort\n", "S", "Port", "3", "[S]\nPort=3\n"},
    {"ReplacedLastLineGetsALineEnding", "[S]\nA=1\r\nPort=1", "S", "Port", "3",
     "[S]\nA=1\r\nPort=3\n"},
    {"ReplacedLastLineWithoutEqualsGetsALineEnding", "[S]\r\nPort", "S", "Port", "3",
     "[S]\r\nPort=3\r\n"},
    {"ReplacedLastUtf16LineKeepsOddByteLast", "\xFF\xFE[\0S\0]\0\n\0P\0=\0001\0!"s, "S",
     "P", "3", "\xFF\xFE[\0S\0]\0\n\0P\0=\0003\0\n\0!"s},
    {"GivenNamesTrimmedOfSpaces", "[S]\r\nPort=1\r\n", "  S ", " Port  ", "3",
     "[S]\r\nPort=3\r\n"},
    {"BlanksInsideGivenNamesMatch", "[a\tb]\r\nk \vk=1\r\n", "a\tb", "k \vk", "3",
     "[a\tb]\r\nk \vk=3\r\n"},
    {"GivenNamesTrimmedInNewLinesButNotTheValue", "[T]\r\n", " S ", " Port ", " 3 ",
     "[T]\r\n[S]\r\nPort= 3 \r\n"},
    {"NewKeyAfterLastKeyLine", "[S]\r\nA=1\r\n\r\n; about T\r\n[T]\r\nB=2\r\n", "S",
     "Port", "3", "[S]\r\nA=1\r\nPort=3\r\n\r\n; about T\r\n[T]\r\nB=2\r\n"},
    {"NewKeyBeforeCommentsAfterLastKey", "[S]\r\nA=1\r\n;x\r\nB=2\r\n; b\r\n \t;c\r\n", "S",
     "Port", "3", "[S]\r\nA=1\r\n;x\r\nB=2\r\nPort=3\r\n; b\r\n \t;c\r\n"},
    {"NewKeyAfterHeaderOfSectionOfComments", "[S]\r\n;Port=1\r\n", "S", "Port", "3",
     "[S]\r\nPort=3\r\n;Port=1\r\n"},
    {"NewKeyAfterLastKeyLineBeforeBlanks", "[S]\r\nA=1\r\n\r\n\r\n[T]\r\n", "S",
     "Port", "3", "[S]\r\nA=1\r\nPort=3\r\n\r\n\r\n[T]\r\n"},
    {"NewKeyInEmptySection", "[S]\r\n[T]\r\n", "S", "Port", "3",
     "[S]\r\nPort=3\r\n[T]\r\n"},
    {"NewKeyAfterUnterminatedLastLine", "[S]\nA=1", "S", "Port", "3",
     "[S]\nA=1\nPort=3\n"},
    {"NewSectionAtTheEnd", "[T]\r\nB=2\r\n", "S", "Port", "3",
     "[T]\r\nB=2\r\n[S]\r\nPort=3\r\n"},
    {"NewSectionAfterMissingFinalBreak", "[T]\nB=2", "S", "Port", "3",
     "[T]\nB=2\n[S]\nPort=3\n"},
    {"LoneCrEndings", "[T]\rB=2\r", "S", "Port", "3", "[T]\rB=2\r[S]\rPort=3\r"},
    {"FirstSectionWins", "[S]\r\nA=1\r\n[S]\r\nPort=1\r\n", "S", "Port", "3",
     "[S]\r\nA=1\r\nPort=3\r\n[S]\r\nPort=1\r\n"},
    {"FirstKeyWins", "[S]\r\nPort=1\r\nPort=2\r\n", "S", "Port", "3",
     "[S]\r\nPort=3\r\nPort=2\r\n"},
    {"OtherSectionsUntouched", "[T]\r\nPort=1\r\n[S]\r\nPort=1\r\n", "S", "Port",
     "3", "[T]\r\nPort=1\r\n[S]\r\nPort=3\r\n"},
    {"TextBeforeFirstSectionIsNoSection", "Port=1\r\n", "S", "Port", "3",
     "Port=1\r\n[S]\r\nPort=3\r\n"},
    {"NulBytesKept", "[S]\r\nA=\0x\r\n"s, "S", "Port", "3",
     "[S]\r\nA=\0x\r\nPort=3\r\n"s},
    {"Utf8MarkSkipped", "\xEF\xBB\xBF[S]\r\nPort=1\r\n", "S", "Port", "3",
     "\xEF\xBB\xBF[S]\r\nPort=3\r\n"},
    {"Utf16LeStaysUtf16Le", "\xFF\xFE[\0S\0]\0\r\0\n\0"s, "S", "Port", "3",
     "\xFF\xFE[\0S\0]\0\r\0\n\0P\0o\0r\0t\0=\0003\0\r\0\n\0"s},
    {"Utf16BeStaysUtf16Be", "\xFE\xFF\0[\0S\0]\0\n"s, "S", "Port", "3",
     "\xFE\xFF\0[\0S\0]\0\n\0P\0o\0r\0t\0=\0003\0\n"s},
};

// Given names lose their spaces only; another blank at an end is written
// with the name, and the file's names, trimmed of every blank, never match
// it: the name reads as missing, and each write adds its line again.
const EditCase kKeptBlankCases[] = {
    {"TabsAroundSectionWritten", "", "\tsec\t", "key", "1",
     "[\tsec\t]\r\nkey=1\r\n"},
    {"KeyEndingInSpaceTabVerticalTabWritten", "[S]\r\n", "S", "key \t\v", "1",
     "[S]\r\nkey \t\v=1\r\n"},
    {"SpacesOutsideOtherBlanksTrimmed", "[S]\r\nkey=0\r\n", "  \fS ", " \x1Akey  ", "1",
     "[S]\r\nkey=0\r\n[\fS]\r\n\x1Akey=1\r\n"},
    {"TabbedKeyMissesTheTrimmedKey", "[S]\r\nPort\t=1\r\n", "S", "Port\t", "3",
     "[S]\r\nPort\t=1\r\nPort\t=3\r\n"},
    {"TabbedSectionMissesTheTrimmedSection", "[\tS\t]\r\nPort=1\r\n", "\tS\t", "Port",
     "3", "[\tS\t]\r\nPort=1\r\n[\tS\t]\r\nPort=3\r\n"},
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class SetProfileStringTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(SetProfileStringTest, ChangesOneLineOrAddsOne) {
  const EditCase& c = GetParam();
  const std::string after = SetProfileString(c.before, c.section, c.key, c.value);
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(FindProfileString(after, c.section, c.key), c.value);
  EXPECT_EQ(SetProfileString(after, c.section, c.key, c.value), after);
}

INSTANTIATE_TEST_SUITE_P(Table, SetProfileStringTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return info.param.name; });

class KeptBlankTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(KeptBlankTest, WrittenWithTheNameAndNeverFound) {
  const EditCase& c = GetParam();
  const std::string after = SetProfileString(c.before, c.section, c.key, c.value);
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(FindProfileString(after, c.section, c.key), std::nullopt);
  EXPECT_GT(SetProfileString(after, c.section, c.key, c.value).size(), after.size());
}

INSTANTIATE_TEST_SUITE_P(Table, KeptBlankTest, ::testing::ValuesIn(kKeptBlankCases),
                         [](const auto& info) { return info.param.name; });

// A comment is never a key: writing one adds a line after the last key line
// each time, and reading one finds nothing.
TEST(SetProfileStringTest, CommentKeyAddsALineEachTime) {
  std::string file = "[S]\r\nA=1\r\n;key=1\r\n";
  file = SetProfileString(file, "S", ";key", "2");
  file = SetProfileString(file, "S", " ;key", "3");
  EXPECT_EQ(file, "[S]\r\nA=1\r\n;key=3\r\n;key=2\r\n;key=1\r\n");
  EXPECT_EQ(FindProfileString(file, "S", ";key"), std::nullopt);
}

TEST(FindProfileStringTest, ReportsMissingSectionsAndKeys) {
  const std::string file = "[S]\r\nPort=3\r\nBare\r\n";
  EXPECT_EQ(FindProfileString(file, "T", "Port"), std::nullopt);
  EXPECT_EQ(FindProfileString(file, "S", "RTS"), std::nullopt);
  EXPECT_EQ(FindProfileString(file, "s", "BARE"), "");
  EXPECT_EQ(FindProfileString(file, " S  ", "  Port "), "3");
  EXPECT_EQ(FindProfileString(file, "S\t", "Port"), std::nullopt);
  EXPECT_EQ(FindProfileString(file, "S", "\vPort"), std::nullopt);
}

TEST(HasProfileSectionTest, FindsHeadersAsTheWriterFindsThem) {
  const std::string file = "; [Commented]\r\n[S]\r\n  [ Padded ]  \r\n[Open\r\nkey=[T]\r\n";
  EXPECT_TRUE(HasProfileSection(file, "S"));
  EXPECT_TRUE(HasProfileSection(file, "s"));
  EXPECT_TRUE(HasProfileSection(file, "Padded"));
  EXPECT_FALSE(HasProfileSection(file, "Commented"));
  EXPECT_FALSE(HasProfileSection(file, "Open")) << "no ']': not a header";
  EXPECT_FALSE(HasProfileSection(file, "T")) << "not at the start of a line";
  EXPECT_FALSE(HasProfileSection("", "S"));
  EXPECT_TRUE(HasProfileSection(std::string("\xFF\xFE[\0S\0]\0", 8), "S")) << "UTF-16LE";
}

struct ReadCase {
  const char* raw;
  const char* read;
};

TEST(ValueAsReadTest, TrimsBlanksThenOnePairOfQuotes) {
  const ReadCase cases[] = {
      {"", ""},         {" ", ""},          {"  x y \t", "x y"}, {"\"q\"", "q"},
      {" \"q\" ", "q"}, {"\"", "\""},       {"'q'", "q"},        {"\"q'", "\"q'"},
      {"\"\"", ""},     {"\"\"q\"\"", "\"q\""}, {"\vv\f", "v"},  {"a\"", "a\""},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(ValueAsRead(c.raw), c.read) << "[" << c.raw << "]";
}

TEST(ValueAsReadTest, EndsAtTheFirstNulAsTheReaderHandsItOn) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"3\0junk"s, "3"},
      {"\0"s, ""},
      {"3 \0x \t"s, "3 "},             // the line is trimmed before the cut
      {" \"q\0\""s, "\"q"},           // its quotes looked for in what is left
      {"'q'\0tail"s, "q"},
  };
  for (const auto& [raw, read] : cases) EXPECT_EQ(ValueAsRead(raw), read) << raw.size();
}

}  // namespace
