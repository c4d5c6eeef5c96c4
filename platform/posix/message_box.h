// Message boxes as prompts on a terminal.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

#include "platform/win32_api.h"

/// The longest line taken as an answer; a longer one asks again, and only
/// this much of it is kept or shown.
constexpr std::size_t kLongestAnswer = 40;

/// Writes the caption, the text and the buttons of a box of style `type` to
/// `out`, the default button in brackets, and reads answers from `in`: Enter
/// takes the default; a button's name or initial, in any case and with blanks
/// or a CR around it, takes that button; anything else asks again. When no
/// answer can be read (end of input, a read error), it takes the button that
/// changes nothing, Cancel, else No, else Abort, else OK, and says so.
/// `interactive` tells that `in` is a terminal: only then does a box with
/// only OK wait for Enter, and only otherwise are answers echoed. Failed
/// writes to `out` change nothing.
int AskOnTerminal(std::istream& in, std::ostream& out, const char* text,
                  const char* caption, UINT type, bool interactive);

/// Reopens each closed standard descriptor (0, 1, 2) on /dev/null, so that
/// no file the process opens takes its number and receives a box, and
/// ignores SIGPIPE, so that a reader gone away fails the boxes' writes
/// instead of ending the process. Call it first thing in main.
void ProtectStandardStreams();
