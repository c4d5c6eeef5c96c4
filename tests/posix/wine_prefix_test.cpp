#include "platform/posix/wine/wine_prefix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/scoped_variable.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string HomeOfUserDatabase() {
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

struct PrefixChoiceCase {
  const char* name;
  std::optional<std::string> winePrefix;
  std::optional<std::string> home;
  std::string prefix;
  std::string problem;
};

TEST(WinePrefixTest, ChosenAsWineChoosesIt) {
  const PrefixChoiceCase cases[] = {
      {"absolute WINEPREFIX", "/srv/shop", "/home/someone", "/srv/shop", ""},
      {"relative WINEPREFIX", "p2", "/home/someone", "p2",
       "invalid WINEPREFIX 'p2': not an absolute path"},
      {"empty WINEPREFIX", "", "/home/someone", "",
       "invalid WINEPREFIX '': not an absolute path"},
      {"HOME", std::nullopt, "/home/someone", "/home/someone/.wine", ""},
      {"relative HOME", std::nullopt, "someone", "someone/.wine",
       "invalid HOME 'someone': not an absolute path"},
      {"empty HOME", std::nullopt, "", "/.wine", "invalid HOME '': not an absolute path"},
      {"no HOME", std::nullopt, std::nullopt, HomeOfUserDatabase() + "/.wine", ""},
      {"no HOME but WINEPREFIX", "/srv/shop", std::nullopt, "/srv/shop", ""},
  };
  for (const PrefixChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedVariable winePrefix("WINEPREFIX", c.winePrefix);
    ScopedVariable home("HOME", c.home);
    std::string problem = "stale";
    EXPECT_EQ(ChosenWinePrefix(&problem), c.prefix);
    EXPECT_EQ(problem, c.problem);
  }
}

class CheckWinePrefixTest : public ::testing::Test {
 protected:
  ScratchDir dir;  // its prefix holds drive_c
  std::string prefix = std::getenv("WINEPREFIX");
  std::string Check(const std::string& path) { return CheckWinePrefix(path, "the maker"); }
};

TEST_F(CheckWinePrefixTest, RefusesWhatIsNoPrefixAndSaysHowToMakeOne) {
  const std::string makeMissing =
      "; create one with 'WINEPREFIX=" + prefix + "/missing wineboot', or by running the "
      "maker once under Wine with that WINEPREFIX";
  const std::string makeEmpty =
      "; create one with 'WINEPREFIX=" + prefix + "/empty wineboot', or by running the "
      "maker once under Wine with that WINEPREFIX";
  fs::create_directory(prefix + "/empty");
  std::ofstream(prefix + "/file") << "x";
  fs::create_directories(prefix + "/links/dosdevices");

  EXPECT_EQ(Check(prefix), "");
  EXPECT_EQ(Check(prefix + "/links"), "") << "dosdevices alone makes a prefix";
  EXPECT_EQ(Check(prefix + "/missing"),
            "no Wine prefix at '" + prefix + "/missing': it does not exist" + makeMissing);
  EXPECT_EQ(Check(prefix + "/empty"),
            "no Wine prefix at '" + prefix + "/empty': it holds neither drive_c nor dosdevices" +
                makeEmpty);
  EXPECT_EQ(Check(prefix + "/file"),
            "no Wine prefix at '" + prefix +
                "/file': it is not a folder; create one elsewhere with 'WINEPREFIX=<folder> "
                "wineboot', or by running the maker once under Wine with that WINEPREFIX");
}

TEST_F(CheckWinePrefixTest, RefusesAPrefixOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the prefix away needs root";
  ASSERT_EQ(chown(prefix.c_str(), 4001, 4001), 0);
  const passwd* owner = getpwuid(4001);
  const std::string name = owner ? owner->pw_name : "user 4001";
  EXPECT_EQ(Check(prefix), "'" + prefix + "' is not owned by you but by " + name +
                               ": Wine works only in a prefix of the user running it, so run "
                               "this as " + name);
  ASSERT_EQ(chown(prefix.c_str(), 0, 0), 0);
}

TEST(SudoRefusalTest, RefusesRootsPrefixToAUserWhoCameThroughSudo) {
  if (geteuid() != 0) GTEST_SKIP() << "sudo's rows are root's";
  const std::string refusal =
      "run as root through sudo: the plotter application of shop reads shop's Wine prefix, "
      "not root's; run 'tool' without sudo, or 'sudo -u shop tool'";
  const struct {
    std::optional<std::string> sudoUser, winePrefix;
    bool searchesHome;
    std::string refused;
  } cases[] = {
      {"shop", std::nullopt, false, refusal},
      {"shop", "/srv/shop", false, ""},  // named: Wine's ownership rule decides
      {"shop", "/srv/shop", true, refusal},
      {"root", std::nullopt, false, ""},
      {"", std::nullopt, false, ""},
      {std::nullopt, std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sudoUser.value_or("(unset)") + " " + c.winePrefix.value_or("(unset)"));
    ScopedVariable sudoUser("SUDO_USER", c.sudoUser);
    ScopedVariable winePrefix("WINEPREFIX", c.winePrefix);
    EXPECT_EQ(SudoRefusal("tool", "the plotter application", c.searchesHome), c.refused);
  }
}

TEST(PlainUnixPathTest, ShowsDriveCAndSingleSlashes) {
  ScratchDir dir;
  const std::string prefix = std::getenv("WINEPREFIX");
  fs::create_directories(prefix + "/dosdevices");
  fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
  fs::create_directories(prefix + "/elsewhere");
  fs::create_directory_symlink("../elsewhere", prefix + "/dosdevices/d:");
  const struct {
    std::string path, plain;
  } cases[] = {
      {prefix + "/dosdevices/c:/windows/kelto.ini", prefix + "/drive_c/windows/kelto.ini"},
      {prefix + "//dosdevices/c:", prefix + "/drive_c"},
      {prefix + "/dosdevices/d:/kelto.ini", prefix + "/dosdevices/d:/kelto.ini"},
      {prefix + "/dosdevices/c:x/kelto.ini", prefix + "/dosdevices/c:x/kelto.ini"},
      {"/srv//wine///drive_c/a", "/srv/wine/drive_c/a"},
      {"/no/such/dosdevices/c:/a", "/no/such/dosdevices/c:/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainUnixPath(c.path), c.plain) << c.path;
  fs::remove(prefix + "/dosdevices/c:");
  fs::create_directory_symlink("../elsewhere", prefix + "/dosdevices/c:");
  EXPECT_EQ(PlainUnixPath(prefix + "/dosdevices/c:/a"), prefix + "/dosdevices/c:/a")
      << "c: leads elsewhere than drive_c";
}

}  // namespace
