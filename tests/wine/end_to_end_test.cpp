// The tool's exe as a user meets it, its boxes answered by the test. It
// writes into the Windows directory of the test prefix, so these tests run
// one at a time and remove what they wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "tests/wine/box_driver.h"
#include "tests/support/expected_profile.h"
#include "tests/support/file_bytes.h"

namespace {

// The completion notice's caption, misspelled as the users know it.
constexpr char kNotice[] = "Opertation complete";

std::string WindowsDirectory() {
  char directory[MAX_PATH] = {};
  GetWindowsDirectoryA(directory, sizeof directory);
  return directory;
}

std::string SystemDirectory() {
  char directory[MAX_PATH] = {};
  GetSystemDirectoryA(directory, sizeof directory);
  return directory;
}


/// `text` as a regular expression that matches only `text`.
std::string RegexQuoted(const std::string& text) {
  return std::regex_replace(text, std::regex("[\\\\.^$|()\\[\\]{}*+?]"), "\\$&");
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class PlotterSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { RemoveProfiles(); }
  void TearDown() override { RemoveProfiles(); }

  void RemoveProfiles() {
    DeleteFileA(systemFolderProfile.c_str());
    RemoveDirectoryA(systemFolderProfile.c_str());
    DeleteFileA(systemDirectoryProfile.c_str());
  }

  /// Checks the question box and presses `answer`.
  void Answer(LaunchedProgram& program, int answer) {
    const HWND box = program.WaitForBox("Configure Plotter");
    ASSERT_NE(box, nullptr) << "no question";
    const BoxView view = ReadBox(box);
    EXPECT_EQ(view.text, "Automatically Configure Plotter to Velorim-415?");
    EXPECT_EQ(view.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(view.defaultButton, IDYES);
    EXPECT_FALSE(view.showsIcon);
    PressButton(box, answer);
  }

  /// Runs the tool through Yes and the notice, expecting exit code 0.
  void RunThroughYes(const std::string& arguments = "") {
    LaunchedProgram program(PLOTTER_SETUP_EXE, arguments);
    Answer(program, IDYES);
    const HWND notice = program.WaitForBox(kNotice);
    ASSERT_NE(notice, nullptr) << "no notice";
    const BoxView view = ReadBox(notice);
    EXPECT_EQ(view.text, "Settings applied");
    EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(view.showsIcon);
    PressButton(notice, IDOK);
    EXPECT_EQ(program.WaitForExit(), 0u);
  }

  void ExpectProfileIn(const std::string& path) {
    for (const auto& [key, value] : kExpectedProfile) {
      char read[256] = {};
      GetPrivateProfileStringA(kExpectedSection, key, "(missing)", read, sizeof read,
                               path.c_str());
      EXPECT_EQ(read, ReadBack(value)) << key;
    }
  }

  const std::string systemFolderProfile = WindowsDirectory() + "\\System\\kelto.ini";
  const std::string systemDirectoryProfile = SystemDirectory() + "\\kelto.ini";
};

TEST_F(PlotterSetupTest, NoEndsAtOnceWritingNothing) {
  LaunchedProgram program(PLOTTER_SETUP_EXE);
  Answer(program, IDNO);
  EXPECT_EQ(program.WaitForExit(), 0u) << "a second box or a hang";
  EXPECT_FALSE(Exists(systemFolderProfile));
  EXPECT_FALSE(Exists(systemDirectoryProfile));
}

TEST_F(PlotterSetupTest, YesWritesTheProfileIntoTheSystemFolder) {
  RunThroughYes();
  ExpectProfileIn(systemFolderProfile);
  EXPECT_FALSE(Exists(systemDirectoryProfile));
}

TEST_F(PlotterSetupTest, SecondRunLeavesTheSameFile) {
  RunThroughYes();
  const std::string once = ReadFileBytes(systemFolderProfile);
  RunThroughYes();
  EXPECT_EQ(ReadFileBytes(systemFolderProfile), once);
}

// The Windows program reads no command line: not even the options the Linux
// tool takes change what it asks or writes.
class ArgumentsTest : public PlotterSetupTest,
                      public ::testing::WithParamInterface<const char*> {};

TEST_P(ArgumentsTest, ChangeNothing) {
  RunThroughYes(GetParam());
  ExpectProfileIn(systemFolderProfile);
}

INSTANTIATE_TEST_SUITE_P(Table, ArgumentsTest,
                         ::testing::Values("/n --help kelto.ini", "--help", "-V", "--yes",
                                           "--check", "--bogus -- x"));

TEST_F(PlotterSetupTest, WithoutASystemFolderTheSystemDirectoryIsUsed) {
  const std::string folder = WindowsDirectory() + "\\System";
  const std::string moved = folder + ".moved";
  ASSERT_TRUE(MoveFileA(folder.c_str(), moved.c_str()));
  RunThroughYes();
  MoveFileA(moved.c_str(), folder.c_str());
  ExpectProfileIn(systemDirectoryProfile);
}

TEST_F(PlotterSetupTest, RefusedWriteShowsTheErrorBoxAndExitsWithOne) {
  ASSERT_TRUE(CreateDirectoryA(systemFolderProfile.c_str(), nullptr));
  LaunchedProgram program(PLOTTER_SETUP_EXE);
  Answer(program, IDYES);
  const HWND box = program.WaitForBox("Application Error");
  ASSERT_NE(box, nullptr) << "no error box";
  EXPECT_FALSE(program.WaitForBox(kNotice, 0));
  const BoxView view = ReadBox(box);
  const std::regex text(
      "Exception EIniFileException in module " + RegexQuoted(PLOTTER_SETUP_EXE_NAME) +
      " at [0-9A-F]{8}\\.\r\nUnable to write to " + RegexQuoted(systemFolderProfile) +
      "\\.\r\n");
  EXPECT_TRUE(std::regex_match(view.text, text)) << view.text;
  EXPECT_EQ(view.buttons, std::vector<int>{IDOK});
  EXPECT_TRUE(view.showsIcon);
  PressButton(box, IDOK);
  EXPECT_EQ(program.WaitForExit(), 1u);
}

}  // namespace
