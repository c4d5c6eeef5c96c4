// Message boxes as windows of the desktop, for a process that a menu or a
// file manager started: drawn by the companion program plotter-setup-dialog
// (dialog_main.cpp), which links GTK 3 so that the tool itself links no
// desktop library and runs where none is installed.
#pragma once

#include <string>

#include "platform/win32_api.h"

/// What standard input holds, as far as the choice of boxes goes.
enum class InputKind {
  kAnswers,  // a pipe, a socket or a regular file: a script's answers
  kNothing,  // /dev/null, a device that is no terminal, or closed
};

/// Whether the boxes are windows: only for a process without a controlling
/// terminal whose standard input holds no answers, in a graphical session
/// (a non-empty WAYLAND_DISPLAY or DISPLAY). Pure.
bool BoxesAreWindows(bool controllingTerminal, InputKind input, const char* waylandDisplay,
                     const char* display);

/// BoxesAreWindows for this process: its terminal, its standard input and
/// its environment.
bool ThisProcessShowsWindows();

/// The companion program to run: `override` (PLOTTER_SETUP_DIALOG) when it
/// is set, which must then be an absolute path; else `fromTool`, the path
/// fixed at build time from the tool's install folder to the companion's,
/// taken from the folder of `toolPath`, the tool's own absolute path. Empty,
/// with the reason in `problem`, for a relative override or tool path.
/// Pure: never searches PATH.
std::string DialogProgram(const char* override, const std::string& toolPath,
                          const char* fromTool, std::string* problem);

/// How a box shown as a window went.
struct WindowAnswer {
  int answer = 0;       // the button chosen (IDYES, IDNO, IDOK); 0 when not shown
  std::string failure;  // why no window could be shown, for a box with answer 0
};

/// Runs the companion with the box's style, caption and text (and, under
/// the text of an error box, `detail`) as its arguments, no shell between,
/// and waits for its answer, its exit status.
WindowAnswer AskInWindow(const char* text, const char* caption, UINT type,
                         const std::string& detail);
