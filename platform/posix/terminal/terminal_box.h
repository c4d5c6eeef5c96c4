// How a message box looks on a terminal: its lines, its buttons, and the
// answers it shows. Pure text, no system call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_api.h"

struct BoxButton {
  int id;
  const char* name;
};

/// The buttons of a box of style `type`, left to right: Yes and No for
/// MB_YESNO, else OK alone, the only styles the tool shows. The first is the
/// default.
std::vector<BoxButton> ButtonsOf(UINT type);

/// The button that leaves things as they are, No, else the first: what a box
/// answers when no answer can come.
const BoxButton& RefusingButton(const std::vector<BoxButton>& buttons);

/// The caption line and the text as lines ("== caption ==\ntext\n"): CRLF
/// and a lone CR become LF, and the text ends with a line break.
std::string BoxLines(const char* caption, const char* text);

/// The buttons in a row, each followed by a space, the default in brackets:
/// "[Yes] No ".
std::string ButtonRow(const std::vector<BoxButton>& buttons, const BoxButton& defaultButton);

/// The button that `answer` names: its name or initial in any case.
const BoxButton* ButtonNamed(const std::vector<BoxButton>& buttons, const std::string& answer);

/// `text` safe to show on a terminal: printable ASCII stays, and so does a
/// character that the locale's LC_CTYPE encodes and calls printable (é in a
/// UTF-8 locale); a backslash is doubled and every other byte becomes \xHH,
/// so that nothing read can move the cursor, change colours or reach the
/// terminal as a command.
std::string Printable(std::string_view text);
