// Message boxes as prompts on a terminal: drawn by terminal_box.h, answered
// through terminal_answer.h.
#pragma once

#include "platform/posix/terminal/terminal_answer.h"
#include "platform/win32_api.h"

/// Writes the box of style `type` to `outFd` (terminal_box.h) and reads
/// answers from `in`: Enter takes the default; a button's name or initial,
/// in any case and with blanks or a CR around it, takes that button;
/// anything else asks again. When no answer can be read (end of input, an
/// endless line, a read error), it takes RefusingButton and says why.
/// `interactive` tells that the input is a terminal: only then does a box
/// with only OK wait for Enter, and only otherwise are answers echoed, made
/// Printable. Failed writes to `outFd` change nothing.
int AskOnTerminal(AnswerReader& in, int outFd, const char* text, const char* caption,
                  UINT type, bool interactive);

