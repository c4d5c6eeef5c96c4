#include "plotter_profile.h"

#include <gtest/gtest.h>

#include "exception.h"
#include "scratch_dir.h"

namespace {

const char kSection[] = "Plotter Settings";

// The values as the platform reads them back: blanks trimmed, so entry 18's
// single space reads as empty.
const std::pair<const char*, const char*> kReadBack[21] = {
    {"Default Plotter", "Custom Plotter"}, {"Page Feed", "0"},
    {"Return to Start", "0"}, {"Port", "3"}, {"Rotate", "0"}, {"Baud Rate", "4"},
    {"Data Bits", "4"}, {"Flow Control", "2"}, {"Parity", "2"}, {"Stop Bits", "0"},
    {"RTS", "1"}, {"DTR", "1"}, {"Custom Plotter: Units Per MM", "4000"},
    {"Custom Plotter: Absolute", "1"},
    {"Custom Plotter: Initialization", ";:H A L0 ECN U U0,0"},
    {"Custom Plotter: Pen Up", "U"}, {"Custom Plotter: Pen Down", "D"},
    {"Custom Plotter: Terminator", ""}, {"Custom Plotter: Delimeter", ","},
    {"Custom Plotter: EndOfFile", "U @ ;:H A L0 ECN U U0,0"}, {"OverCut", "0"}};

void ExpectTheProfile(const std::string& path) {
  for (const auto& [key, value] : kReadBack) {
    EXPECT_EQ(ReadProfileValue(kSection, key, path), value) << key;
  }
}

TEST(WritePlotterProfileTest, CreatesAMissingFile) {
  ScratchDir dir;
  WritePlotterProfile(dir.Dos("kelto.ini"));
  ExpectTheProfile(dir.Dos("kelto.ini"));
}

TEST(WritePlotterProfileTest, SecondRunLeavesTheFileAsTheFirstDid) {
  ScratchDir dir;
  WritePlotterProfile(dir.Dos("kelto.ini"));
  const std::string once = dir.ReadFile("kelto.ini");
  WritePlotterProfile(dir.Dos("kelto.ini"));
  EXPECT_EQ(dir.ReadFile("kelto.ini"), once);
}

TEST(WritePlotterProfileTest, ReplacesOldValuesAndKeepsEverythingElse) {
  ScratchDir dir;
  dir.WriteFile("kelto.ini",
                "[Fonts]\r\nDefault Plotter=Font Plotter\r\n"
                "[Plotter Settings]\r\nDefault Plotter=Old Plotter\r\nPort=1\r\n"
                "Pen Count=8\r\n"
                "[Window]\r\nLeft=10\r\n");
  WritePlotterProfile(dir.Dos("kelto.ini"));
  ExpectTheProfile(dir.Dos("kelto.ini"));
  EXPECT_EQ(ReadProfileValue(kSection, "Pen Count", dir.Dos("kelto.ini")), "8");
  EXPECT_EQ(ReadProfileValue("Fonts", "Default Plotter", dir.Dos("kelto.ini")),
            "Font Plotter");
  EXPECT_EQ(ReadProfileValue("Window", "Left", dir.Dos("kelto.ini")), "10");
}

TEST(WritePlotterProfileTest, DirectoryInPlaceOfTheFileFailsAtTheFirstEntry) {
  ScratchDir dir;
  dir.MakeDirectory("kelto.ini");
  EXPECT_THROW(WritePlotterProfile(dir.Dos("kelto.ini")), EIniFileException);
}

}  // namespace
