#include "runtime/ini_file.h"

#include <gtest/gtest.h>

#include "runtime/exception.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(TIniFileTest, CreationAloneLeavesNoFile) {
  ScratchDir dir;
  { TIniFile ini(dir.Dos("kelto.ini")); }
  EXPECT_EQ(dir.ReadFile("kelto.ini"), "");
  EXPECT_EQ(ReadProfileValue("S", "k", dir.Dos("kelto.ini")), "(missing)");
}

TEST(TIniFileTest, WriteStringStoresTheValue) {
  ScratchDir dir;
  {
    TIniFile ini(dir.Dos("kelto.ini"));
    EXPECT_EQ(ini.FileName(), dir.Dos("kelto.ini"));
    ini.WriteString("Plotter Settings", "Port", "3");
  }
  EXPECT_EQ(ReadProfileValue("Plotter Settings", "Port", dir.Dos("kelto.ini")), "3");
}

// Refusals the platform makes even to an administrator: a missing folder,
// and a folder where the file should be.
TEST(TIniFileTest, RefusedWriteRaisesWithThePath) {
  ScratchDir dir;
  dir.MakeDirectory("kelto.ini");
  for (const std::string& path : {dir.Dos("missing\\kelto.ini"), dir.Dos("kelto.ini")}) {
    TIniFile ini(path);
    try {
      ini.WriteString("Plotter Settings", "Port", "3");
      ADD_FAILURE() << "no error for " << path;
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + path);
      EXPECT_STREQ(e.ClassName(), "EIniFileException");
      EXPECT_NE(e.RaiseAddress(), nullptr);
    }
  }
}

}  // namespace
