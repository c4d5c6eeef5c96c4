#include "profile/plotter_profile.h"

#include <gtest/gtest.h>

#include "runtime/exception.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/expected_profile.h"

namespace {

void ExpectTheProfile(const std::string& path) {
  for (const auto& [key, value] : kExpectedProfile) {
    EXPECT_EQ(ReadProfileValue(kExpectedSection, key, path), ReadBack(value)) << key;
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
  EXPECT_EQ(ReadProfileValue(kExpectedSection, "Pen Count", dir.Dos("kelto.ini")), "8");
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
