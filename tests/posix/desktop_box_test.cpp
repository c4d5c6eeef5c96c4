#include "platform/posix/desktop/desktop_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WindowsCase {
  bool controllingTerminal;
  InputKind input;
  const char* waylandDisplay;
  const char* display;
  bool windows;
};

// A menu or a file manager gives no terminal, /dev/null and a display; any
// terminal, a script's answers or no display keeps the terminal's boxes.
const WindowsCase kWindowsCases[] = {
    {false, InputKind::kNothing, nullptr, ":0", true},
    {false, InputKind::kNothing, "wayland-0", nullptr, true},
    {false, InputKind::kNothing, "wayland-0", ":0", true},
    {false, InputKind::kNothing, "", ":1", true},
    {false, InputKind::kNothing, nullptr, nullptr, false},
    {false, InputKind::kNothing, "", "", false},
    {true, InputKind::kNothing, nullptr, ":0", false},
    {true, InputKind::kAnswers, "wayland-0", ":0", false},
    {false, InputKind::kAnswers, nullptr, ":0", false},
    {false, InputKind::kAnswers, "wayland-0", nullptr, false},
};

TEST(BoxesAreWindowsTest, OnlyADesktopWithoutTerminalOrAnswersGetsWindows) {
  for (const WindowsCase& c : kWindowsCases) {
    EXPECT_EQ(BoxesAreWindows(c.controllingTerminal, c.input, c.waylandDisplay, c.display),
              c.windows)
        << "terminal " << c.controllingTerminal << ", answers "
        << (c.input == InputKind::kAnswers) << ", WAYLAND_DISPLAY "
        << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << ", DISPLAY "
        << (c.display ? c.display : "(unset)");
  }
}

struct ProgramCase {
  const char* override;
  const char* toolPath;
  const char* program;  // empty: refused
  const char* problem;
};

const ProgramCase kProgramCases[] = {
    {nullptr, "/usr/bin/plotter-setup", "/usr/bin/../libexec/x/dialog", ""},
    {nullptr, "/opt/tools/bin/plotter-setup", "/opt/tools/bin/../libexec/x/dialog", ""},
    {"/build/dialog", "/usr/bin/plotter-setup", "/build/dialog", ""},
    {"/build/dialog", "", "/build/dialog", ""},
    // PATH is never searched, and no folder of the moment decides.
    {"dialog", "/usr/bin/plotter-setup", "",
     "invalid PLOTTER_SETUP_DIALOG 'dialog': not an absolute path"},
    {"", "/usr/bin/plotter-setup", "", "invalid PLOTTER_SETUP_DIALOG '': not an absolute path"},
    {"./dialog", "/usr/bin/plotter-setup", "",
     "invalid PLOTTER_SETUP_DIALOG './dialog': not an absolute path"},
    {nullptr, "", "", "the tool's own path is unknown, so its window program cannot be found"},
    {nullptr, "plotter-setup", "",
     "the tool's own path is unknown, so its window program cannot be found"},
};

TEST(DialogProgramTest, TakesAnAbsoluteOverrideElseThePathFromTheToolsFolder) {
  for (const ProgramCase& c : kProgramCases) {
    std::string problem;
    EXPECT_EQ(DialogProgram(c.override, c.toolPath, "../libexec/x/dialog", &problem), c.program)
        << (c.override ? c.override : "(unset)") << ", " << c.toolPath;
    EXPECT_EQ(problem, c.problem) << (c.override ? c.override : "(unset)") << ", " << c.toolPath;
  }
}

}  // namespace
