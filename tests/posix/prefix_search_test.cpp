#include "platform/posix/wine/prefix_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/wine/front_end_files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Paths(const std::vector<FoundPrefix>& found) {
  std::vector<std::string> paths;
  for (const FoundPrefix& prefix : found) paths.push_back(prefix.path);
  return paths;
}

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
  EXPECT_EQ(Paths(FindWinePrefixes(places)), expected);
}

struct VdfCase {
  const char* name;
  std::string vdf;
  std::vector<std::string> folders;
};

TEST(SteamLibraryFoldersTest, ReadsEachLibrarysPath) {
  const VdfCase cases[] = {
      {"entries with a path each",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
       {"/home/u/.local/share/Steam", "/mnt/games/SteamLibrary"}},
      {"the older layout, a number and a path",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n\t\"1\"\t\"/mnt/old\"\n}\n",
       {"/mnt/old"}},
      {"escapes undone", "\"libraryfolders\" { \"0\" { \"path\" \"/m/a \\\"b\\\" \\\\c\" } }",
       {"/m/a \"b\" \\c"}},
      {"a path deeper down is no library's",
       "\"libraryfolders\" { \"0\" { \"apps\" { \"path\" \"/no\" } \"path\" \"/yes\" } }", {"/yes"}},
      {"another file", "\"config\" { \"0\" { \"path\" \"/no\" } }", {}},
      {"a relative path", "\"libraryfolders\" { \"0\" { \"path\" \"lib\" } \"1\" \"\" }", {}},
      {"nothing", "", {}},
  };
  for (const VdfCase& c : cases) EXPECT_EQ(SteamLibraryFolders(c.vdf), c.folders) << c.name;
}

struct LutrisCase {
  const char* name;
  const char* yml;
  std::optional<std::string> prefix;
};

TEST(LutrisGamePrefixTest, ReadsThePrefixOfTheGame) {
  const LutrisCase cases[] = {
      {"plain", "game:\n  exe: /g/drive_c/p.exe\n  prefix: /g/cad\nsystem: {}\n", "/g/cad"},
      {"quoted", "game:\n  prefix: '/g/with space'\n", "/g/with space"},
      {"double-quoted, CRLF", "game:\r\n  prefix: \"/g/q\"\r\n", "/g/q"},
      {"in the home", "game:\n  prefix: ~/Wine/cad\n", "/h/Wine/cad"},
      {"another mapping's prefix", "wine:\n  prefix: /no\ngame:\n  exe: x\n", std::nullopt},
      {"after a comment", "# note\ngame:\n  # prefix: /no\n  prefix: /g/yes\n", "/g/yes"},
      {"empty", "game:\n  prefix:\n", std::nullopt},
      {"relative", "game:\n  prefix: Games/cad\n", std::nullopt},
      {"none", "game:\n  exe: x\n", std::nullopt},
  };
  for (const LutrisCase& c : cases) EXPECT_EQ(LutrisGamePrefix(c.yml, "/h"), c.prefix) << c.name;
}

/// A home laid out as one front-end lays it out: files (path: text, a text
/// of "/" making a folder), and the prefixes a search of it must find.
struct LayoutCase {
  const char* frontEnd;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> found;  // relative to the home, or from "@" the scratch root
};

TEST(PrefixPlacesTest, FindsEachFrontEndsPrefixesWhereItKeepsThem) {
  const LayoutCase cases[] = {
      {"Wine", {{".wine/drive_c", "/"}}, {".wine"}},
      {"winetricks", {{".local/share/wineprefixes/cad/drive_c", "/"}},
       {".local/share/wineprefixes/cad"}},
      {"Bottles", {{".local/share/bottles/bottles/Plot/drive_c", "/"}},
       {".local/share/bottles/bottles/Plot"}},
      {"Bottles under Flatpak",
       {{".var/app/com.usebottles.bottles/data/bottles/bottles/Flat/dosdevices", "/"}},
       {".var/app/com.usebottles.bottles/data/bottles/bottles/Flat"}},
      {"PlayOnLinux", {{".PlayOnLinux/wineprefix/Kelto/drive_c", "/"}},
       {".PlayOnLinux/wineprefix/Kelto"}},
      {"Lutris' default folder", {{"Games/cad/drive_c", "/"}}, {"Games/cad"}},
      {"Lutris' game configurations",
       {{"@/elsewhere/cad/drive_c", "/"},
        {".config/lutris/games/cad-1.yml", "game:\n  prefix: @/elsewhere/cad\n"},
        {"@/newer/drive_c", "/"},
        {".local/share/lutris/games/newer-2.yml", "game:\n  prefix: @/newer\n"},
        {".config/lutris/games/notes.txt", "game:\n  prefix: @/elsewhere/notes\n"}},
       {"@/elsewhere/cad", "@/newer"}},
      {"Steam's own folder", {{".local/share/Steam/steamapps/compatdata/7/pfx/drive_c", "/"}},
       {".local/share/Steam/steamapps/compatdata/7/pfx"}},
      {"Steam libraries on other disks",
       {{".local/share/Steam/steamapps/libraryfolders.vdf",
         "\"libraryfolders\" { \"0\" { \"path\" \"@/h/.local/share/Steam\" }"
         " \"1\" { \"path\" \"@/disk\" } }"},
        {".local/share/Steam/steamapps/compatdata/7/pfx/drive_c", "/"},
        {"@/disk/steamapps/compatdata/9/pfx/drive_c", "/"}},
       {".local/share/Steam/steamapps/compatdata/7/pfx", "@/disk/steamapps/compatdata/9/pfx"}},
      {"Steam under Flatpak",
       {{".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf",
         "\"libraryfolders\" { \"1\" { \"path\" \"@/flat-disk\" } }"},
        {"@/flat-disk/steamapps/compatdata/3/pfx/drive_c", "/"}},
       {"@/flat-disk/steamapps/compatdata/3/pfx"}},
      {"a bottle that cannot be looked into",
       {{".local/share/bottles/bottles/Loop", "->Loop"}},
       {".local/share/bottles/bottles/Loop: cannot look into"}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.frontEnd);
    ScratchDir dir;
    const std::string root = dir.Native("layout");
    const std::string home = root + "/h";
    const auto rooted = [&](std::string text) {
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
      return text;
    };
    const auto place = [&](const std::string& path) {
      const std::string full = rooted(path);
      return full[0] == '/' ? full : home + "/" + full;
    };
    fs::create_directories(home);
    for (const auto& [name, text] : c.files) {
      const std::string path = place(name);
      fs::create_directories(fs::path(path).parent_path());
      if (text == "/") {
        fs::create_directories(path);
      } else if (text.rfind("->", 0) == 0) {
        fs::create_symlink(text.substr(2), path);
      } else {
        std::ofstream(path) << rooted(text);
      }
    }
    std::vector<std::string> expected, found;
    for (const std::string& path : c.found) expected.push_back(place(path));
    for (const FoundPrefix& prefix : FindWinePrefixes(PrefixPlaces(home, ""))) {
      const std::size_t quote = prefix.problem.find(" '");  // the path follows
      found.push_back(prefix.path +
                      (prefix.problem.empty() ? "" : ": " + prefix.problem.substr(0, quote)));
    }
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
