// Implements MessageBoxA of platform/win32_api.h: a prompt on the terminal.
#include "platform/posix/message_box.h"

#include "platform/posix/last_error.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <iostream>
#include <limits>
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

/// The button that leaves things as they are: what a box answers when no
/// answer comes.
const Button& RefusingButton(const std::vector<Button>& buttons) {
  for (int id : {IDCANCEL, IDNO, IDABORT}) {
    for (const Button& button : buttons) {
      if (button.id == id) return button;
    }
  }
  return buttons.front();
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

enum class LineRead { kLine, kTooLong, kNothing };

/// Reads one line into `line`, without its LF. Of a line longer than
/// kLongestAnswer only that much is kept; the rest is skipped unstored.
LineRead ReadAnswerLine(std::istream& in, std::string& line) {
  line.clear();
  for (char c; in.get(c);) {
    if (c == '\n') return LineRead::kLine;
    if (line.size() == kLongestAnswer) {
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      return LineRead::kTooLong;
    }
    line += c;
  }
  // A last line without its LF still answers.
  return line.empty() ? LineRead::kNothing : LineRead::kLine;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string WithoutBlanksAround(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

const Button* ButtonNamed(const std::vector<Button>& buttons,
                          const std::string& answer) {
  for (const Button& button : buttons) {
    const std::string name = button.name;
    if (SameLetters(answer, name) || SameLetters(answer, name.substr(0, 1))) {
      return &button;
    }
  }
  return nullptr;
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
  for (std::string line;;) {
    out << prompt << "> " << std::flush;
    const LineRead read = ReadAnswerLine(in, line);
    if (read == LineRead::kNothing) {
      const Button& refusal = RefusingButton(buttons);
      out << '\n' << refusal.name
          << (in.bad() ? " (the input cannot be read)\n" : " (end of input)\n")
          << std::flush;
      return refusal.id;
    }
    const std::string answer = WithoutBlanksAround(line);
    // A terminal echoes what was typed; other input is shown here instead.
    if (!interactive) {
      out << answer << (read == LineRead::kTooLong ? "..." : "") << '\n' << std::flush;
    }
    if (read == LineRead::kTooLong) continue;
    if (answer.empty()) return fallback.id;
    if (const Button* button = ButtonNamed(buttons, answer)) return button->id;
  }
}

void ProtectStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() returns the lowest free descriptor: this one.
      const int opened = open("/dev/null", O_RDWR);
      if (opened != fd && opened != -1) close(opened);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::ostream& out = (type & MB_ICONMASK) == MB_ICONERROR ? std::cerr
                                                           : std::cout;
  return WithoutExceptions(0, [&] {
    return AskOnTerminal(std::cin, out, text ? text : "",
                         caption ? caption : "Error", type,
                         isatty(STDIN_FILENO) == 1);
  });
}
