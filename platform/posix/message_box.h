// Message boxes as prompts on a terminal: drawn by terminal_box.h, answered
// through terminal_answer.h.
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


