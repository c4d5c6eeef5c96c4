#include "platform/posix/wine/prefix_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

/// Each place as "front-end folder[/*[/below]]".
std::vector<std::string> Described(const std::vector<PrefixPlace>& places) {
  std::vector<std::string> described;
  for (const PrefixPlace& p : places) {
    described.push_back(std::string(p.frontEnd) + " " + p.folder + (p.eachSubfolder ? "/*" : "") +
                        (p.below.empty() ? "" : "/" + p.below));
  }
  return described;
}

TEST(UsualPrefixPlacesTest, NamesEachFrontEndsFolder) {
  const std::vector<std::string> expected = {
      "Wine /h/.wine",
      "winetricks /h/.local/share/wineprefixes/*",
      "Bottles /h/.local/share/bottles/bottles/*",
      "Bottles /h/.var/app/com.usebottles.bottles/data/bottles/bottles/*",
      "Lutris /h/Games/*",
      "PlayOnLinux /h/.PlayOnLinux/wineprefix/*",
      "Steam /h/.local/share/Steam/steamapps/compatdata/*/pfx",
      "Steam /h/.steam/steam/steamapps/compatdata/*/pfx",
      "Steam /h/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/*/pfx",
  };
  EXPECT_EQ(Described(UsualPrefixPlaces("/h", "")), expected);
  EXPECT_EQ(Described(UsualPrefixPlaces("/h", "relative")), expected)
      << "a relative XDG_DATA_HOME is ignored, as the XDG rules say";
  const std::vector<std::string> data = Described(UsualPrefixPlaces("/h", "/d"));
  EXPECT_EQ(data[1], "winetricks /d/wineprefixes/*");
  EXPECT_EQ(data[2], "Bottles /d/bottles/bottles/*");
  EXPECT_EQ(data[6], expected[6]) << "Steam keeps its own folder";
}

TEST(FindWinePrefixesTest, FindsFoldersLaidOutAsPrefixesOnce) {
  ScratchDir dir;
  const std::string root = std::getenv("WINEPREFIX");
  for (const char* made : {"one/drive_c", "many/b/dosdevices", "many/a/drive_c", "many/.hidden/drive_c",
                           "many/not-a-prefix/windows", "steam/1/pfx/drive_c", "steam/2"}) {
    fs::create_directories(root + "/" + made);
  }
  fs::create_directory_symlink(root + "/steam", root + "/steam-link");
  const std::vector<PrefixPlace> places = {
      {"A", root + "/one", false, ""},
      {"B", root + "/many", true, ""},
      {"C", root + "/steam", true, "pfx"},
      {"D", root + "/steam-link", true, "pfx"},
      {"E", root + "/missing", true, ""},
  };
  const std::vector<std::string> expected = {root + "/one", root + "/many/a", root + "/many/b",
                                             root + "/steam/1/pfx"};
  EXPECT_EQ(FindWinePrefixes(places), expected);
}

}  // namespace
