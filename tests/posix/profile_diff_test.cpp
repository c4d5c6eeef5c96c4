/*
 * Checks the unified diff made of a run's changes to a profile, and the conversion of UTF-16 to
 * UTF-8. The expected hunk is built from kExpectedProfile and serves every encoding, so the rows
 * differ only in header labels and the old Port line. The conversion has its own table of valid
 * and broken input.
 */
#include "app/posix/profile_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/expected_profile.h"

namespace {

/// `text` (ASCII) in UTF-16 with its mark, little- or big-endian.
std::string Utf16(const std::string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // An ASCII character is one code unit with a zero high byte: P becomes 00 50 big-endian, 50 00
  // little-endian. The braces build a two-byte string, which keeps the zero.
  for (const char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}

/// The hunk a run's edit of "[Plotter Settings]\r\n<port line>\r\n" makes:
/// the Port line rewritten where it stands, the 20 others added after it.
std::string HunkOfTheOldProfile(const std::string& header, const std::string& portLine) {
  // The old side has 2 lines, the new one 22: the section line, Port and 20 more.
  std::string hunk = "@@ -1,2 +1,22 @@\n " + header + "[Plotter Settings]\r\n-" + portLine +
                     "\r\n+Port=3\r\n";
  for (const ExpectedSetting& setting : kExpectedProfile) {
    if (std::string(setting.key) != "Port") {
      hunk += "+" + std::string(setting.key) + "=" + setting.value + "\r\n";
    }
  }
  return hunk;
}

struct ProfileDiffCase {
  const char* name;
  std::string file;
  std::string expected;
};

TEST(ProfileDiffTest, ShowsEveryChangeOfARunInTheFilesCharacters) {
  const std::string old = "[Plotter Settings]\r\nPort=1\r\n";
  const std::string le = "\t(UTF-16LE, shown as UTF-8)";
  const std::string be = "\t(UTF-16BE, shown as UTF-8)";
  // The euro sign is AC 20 in little-endian UTF-16 and E2 82 AC in UTF-8; substr(2) drops the
  // second mark Utf16() adds. The NUL row gives its length, 20 + 8 + 2 = 30, since the literal
  // would otherwise end at the NUL.
  const ProfileDiffCase cases[] = {
      {"bytes", old, "--- a/k.ini\n+++ b/k.ini\n" + HunkOfTheOldProfile("", "Port=1")},
      {"UTF-16LE by characters, in UTF-8", Utf16(old, false),
       "--- a/k.ini" + le + "\n+++ b/k.ini" + le + "\n" + HunkOfTheOldProfile("", "Port=1")},
      {"UTF-16BE", Utf16(old, true),
       "--- a/k.ini" + be + "\n+++ b/k.ini" + be + "\n" + HunkOfTheOldProfile("", "Port=1")},
      {"UTF-16 whose characters take more bytes in UTF-8",
       Utf16("[Plotter Settings]\r\nPort=", false) + std::string("\xAC\x20\xAC\x20", 4) +
           Utf16("\r\n", false).substr(2),
       "--- a/k.ini" + le + "\n+++ b/k.ini" + le + "\n" +
           HunkOfTheOldProfile("", "Port=\xE2\x82\xAC\xE2\x82\xAC")},
      {"a NUL kept as a byte", std::string("[Plotter Settings]\r\nPort=1\0x\r\n", 30),
       "--- a/k.ini\n+++ b/k.ini\n" + HunkOfTheOldProfile("", std::string("Port=1\0x", 8))},
  };
  for (const ProfileDiffCase& c : cases) EXPECT_EQ(ProfileDiff(c.file, true, "/k.ini"), c.expected) << c.name;
}

TEST(ProfileDiffTest, AMissingFileComesFromDevNull) {
  const std::string diff = ProfileDiff("", false, "/k.ini");
  EXPECT_EQ(diff.substr(0, diff.find("@@")), "--- /dev/null\n+++ b/k.ini\n");
  // No old lines give 0,0; the 22 new ones are the section line and 21 settings. The hunk header
  // with its line end is 17 characters.
  EXPECT_EQ(diff.substr(diff.find("@@"), 17), "@@ -0,0 +1,22 @@\n");
}

TEST(Utf16AsUtf8Test, GivesEachCharacterInUtf8) {
  // Lengths are spelled out because of the zero bytes. The pair D83D DE28 joins to U+1F628; a lone
  // half or an odd byte becomes U+FFFD, EF BF BD, and the x after a lone high half must survive.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\xFF\xFEx\0\xE9\0", 6), "x\xC3\xA9"},
      {std::string("\xFE\xFF\0x\x20\xAC", 6), "x\xE2\x82\xAC"},
      {std::string("\xFF\xFE\x3D\xD8\x28\xDE", 6), "\xF0\x9F\x98\xA8"},  // a pair
      {std::string("\xFF\xFE\x3D\xD8x\0", 6), "\xEF\xBF\xBDx"},  // a lone high half
      {std::string("\xFF\xFE\x28\xDE", 4), "\xEF\xBF\xBD"},      // a lone low half
      {std::string("\xFF\xFEx\0y", 5), "x\xEF\xBF\xBD"},         // an odd last byte
  };
  for (const auto& [utf16, utf8] : cases) EXPECT_EQ(Utf16AsUtf8(utf16), utf8) << utf16.size();
}

}  // namespace
