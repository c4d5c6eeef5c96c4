#include "message_box.h"

#include <strings.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

struct Button {
  int id;
  const char* name;
};

std::vector<Button> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
  }
}

/// The text as lines for the terminal: CRLF and lone CR become LF.
std::string TerminalText(const char* text) {
  std::string lines;
  for (const char* c = text; *c; ++c) {
    if (*c == '\r') {
      lines += '\n';
      if (c[1] == '\n') ++c;
    } else {
      lines += *c;
    }
  }
  return lines;
}

}  // namespace

int AskOnTerminal(std::istream& in, std::ostream& out, const char* text,
                  const char* caption, UINT type, bool interactive) {
  const std::vector<Button> buttons = ButtonsOf(type);
  const std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
  const Button& fallback =
      buttons[defaultIndex < buttons.size() ? defaultIndex : 0];

  std::string body = TerminalText(text);
  if (!body.empty() && body.back() != '\n') body += '\n';
  out << "== " << caption << " ==\n" << body;
  std::string prompt;
  for (const Button& button : buttons) {
    prompt += &button == &fallback ? "[" + std::string(button.name) + "] "
                                   : std::string(button.name) + " ";
  }
  if (buttons.size() == 1 && !interactive) {
    out << prompt << '\n' << std::flush;
    return fallback.id;
  }
  for (std::string answer;;) {
    out << prompt << "> " << std::flush;
    const bool answered = static_cast<bool>(std::getline(in, answer));
    // A terminal echoes what was typed; other input is shown here instead.
    if (!interactive || !answered) out << (answered ? answer : "") << '\n' << std::flush;
    if (!answered) return 0;
    if (answer.empty()) return fallback.id;
    for (const Button& button : buttons) {
      if (strcasecmp(answer.c_str(), button.name) == 0 ||
          (answer.size() == 1 &&
           strncasecmp(answer.c_str(), button.name, 1) == 0)) {
        return button.id;
      }
    }
  }
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::ostream& out = (type & MB_ICONMASK) == MB_ICONERROR ? std::cerr
                                                           : std::cout;
  return AskOnTerminal(std::cin, out, text ? text : "",
                       caption ? caption : "Error", type,
                       isatty(STDIN_FILENO) == 1);
}
