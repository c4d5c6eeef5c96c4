// Message boxes as prompts on a terminal: drawn by terminal_box.h, answered
// through terminal_answer.h; as windows of the desktop (desktop/desktop_box.h)
// for a process that a menu or a file manager started.
#pragma once

#include <string>

#include "platform/posix/terminal/terminal_answer.h"
#include "platform/win32_api.h"

/// What became of one box besides its answer.
struct BoxOutcome {
  std::string noAnswer;  // for a box with a choice, why none could be read, or empty
  int outputError = 0;   // errno of the first write of the box that failed, or 0
};

/// Writes the box of style `type` to `outFd` (terminal_box.h) and reads
/// answers from `in`: Enter takes the default; a button's name or initial,
/// in any case and with blanks or a CR around it, takes that button;
/// anything else asks again after "Please answer y or n." (the buttons'
/// initials). A box with only OK takes any line as OK. When no answer can be
/// read (end of input, an endless line, a read error), it takes
/// RefusingButton and says why. `interactive` tells that the input is a
/// terminal: only then does a box with only OK wait for a line, and only
/// otherwise are answers echoed, made Printable. A failed write to `outFd`
/// changes no answer; it is stored with the rest in `outcome`, when given.
int AskOnTerminal(AnswerReader& in, int outFd, const char* text, const char* caption,
                  UINT type, bool interactive, BoxOutcome* outcome = nullptr);

/// Makes the boxes that follow windows of the desktop (desktop_box.h) when
/// `windows`, else prompts on the terminal, as they are until it is called.
/// A box that cannot be shown as a window is a prompt all the same.
void ShowBoxesAsWindows(bool windows);

/// Hands the next error box `line` to show under its text when it is a
/// window: the cause the POSIX entry has just written above the box on
/// stderr, which a desktop user has no terminal to read. The terminal's
/// error box, which follows that line, shows it no second time.
void ShowUnderNextErrorBox(std::string line);
