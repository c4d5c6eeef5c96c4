// Message boxes as prompts on a terminal.
#pragma once

#include <istream>
#include <ostream>

#include "win32_api.h"

/// Writes the caption, the text and the buttons of a box of style `type` to
/// `out`, the default button in brackets, and reads answers from `in`: Enter
/// takes the default, a button's name or initial in any case takes that
/// button, anything else asks again. Returns the button's id, or 0 at the
/// end of input. `interactive` tells that `in` is a terminal: only then does
/// a box with only OK wait for Enter, and only otherwise are answers echoed.
int AskOnTerminal(std::istream& in, std::ostream& out, const char* text,
                  const char* caption, UINT type, bool interactive);
