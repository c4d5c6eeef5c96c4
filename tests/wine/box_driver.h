// Drives a Windows program's message boxes from a test: launches it, finds
// each box by caption, reads what it shows and presses its buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_api.h"

/// What a message box shows.
struct BoxView {
  std::string text;
  std::vector<int> buttons;  // ids of the visible buttons, ascending
  int defaultButton = 0;     // id of the BS_DEFPUSHBUTTON one, or 0
  bool showsIcon = false;
};

/// A launched program; ended by force if still running when destroyed, so
/// a failed test leaves no Wine process holding the test's pipes.
class LaunchedProgram {
 public:
  LaunchedProgram(const std::string& exe, const std::string& arguments = "");
  ~LaunchedProgram();
  LaunchedProgram(const LaunchedProgram&) = delete;
  LaunchedProgram& operator=(const LaunchedProgram&) = delete;

  /// The visible box of this program with `caption`, waiting up to
  /// `timeoutMs`; null if none appears or the program ends first.
  HWND WaitForBox(const std::string& caption, DWORD timeoutMs = 20000);
  /// Whether any box of this program is visible now.
  bool ShowsAnyBox() const;
  /// The exit code once the program ends within `timeoutMs`, else STILL_ACTIVE.
  DWORD WaitForExit(DWORD timeoutMs = 20000);

 private:
  PROCESS_INFORMATION process_ = {};
};

BoxView ReadBox(HWND box);
void PressButton(HWND box, int id);
