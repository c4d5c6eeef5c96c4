// Implements MessageBoxA of platform/win32_api.h: a prompt on the terminal.
// The error box goes to stderr, and waits for Enter only when stderr too is
// a terminal. The others go to the terminal the answer comes from when stdin
// is one, so that a redirected stdout takes neither the question nor the
// notice, and to stdout otherwise.
#include "platform/posix/message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/files/file_io.h"
#include "platform/posix/last_error.h"
#include "platform/posix/terminal/terminal_box.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string WithoutBlanksAround(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

/// Writes all of `text`; a failure is dropped, as a box's output cannot be
/// allowed to change its answer.
void Show(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

/// Why no answer came, in the words the box ends with.
std::string NoAnswerReason(const AnswerLine& line) {
  switch (line.read) {
    case AnswerRead::kEndless:
      return "no line end in " + std::to_string(kLongestSkip >> 20) + " MiB of input";
    case AnswerRead::kError:
      return std::string("the input cannot be read: ") + std::strerror(line.error);
    default: return "end of input";
  }
}

/// The controlling terminal, opened for writing, when stdin is that
/// terminal (tcgetpgrp tells, and fails for any other); else -1.
int TerminalOfStandardInput() {
  if (tcgetpgrp(STDIN_FILENO) == -1) return -1;
  return open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

int AskOnTerminal(AnswerReader& in, int outFd, const char* text, const char* caption,
                  UINT type, bool interactive) {
  const std::vector<BoxButton> buttons = ButtonsOf(type);
  const BoxButton& defaultButton = DefaultButton(buttons, type);
  const std::string row = ButtonRow(buttons, defaultButton);
  Show(outFd, BoxLines(caption, text));
  if (buttons.size() == 1 && !interactive) {
    Show(outFd, row + "\n");
    return defaultButton.id;
  }
  for (;;) {
    Show(outFd, row + "> ");
    const AnswerLine line = in.ReadLine();
    if (line.read == AnswerRead::kEnd || line.read == AnswerRead::kEndless ||
        line.read == AnswerRead::kError) {
      const BoxButton& refusal = RefusingButton(buttons);
      Show(outFd, "\n" + std::string(refusal.name) + " (" + NoAnswerReason(line) + ")\n");
      return refusal.id;
    }
    const std::string answer = WithoutBlanksAround(line.text);
    // A terminal echoes what was typed; other input is shown here instead.
    if (!interactive) {
      Show(outFd, Printable(answer) + (line.read == AnswerRead::kTooLong ? "...\n" : "\n"));
    }
    if (line.read == AnswerRead::kTooLong) continue;
    if (answer.empty()) return defaultButton.id;
    if (const BoxButton* button = ButtonNamed(buttons, answer)) return button->id;
  }
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return WithoutExceptions(0, [&] {
    text = text ? text : "";
    caption = caption ? caption : "Error";
    const bool errorBox = (type & MB_ICONMASK) == MB_ICONERROR;
    static AnswerReader standardInput(STDIN_FILENO);
    bool interactive = isatty(STDIN_FILENO) == 1;
    FileDescriptor terminal(interactive && !errorBox ? TerminalOfStandardInput() : -1);
    const int out = terminal.valid() ? terminal.get() : errorBox ? STDERR_FILENO : STDOUT_FILENO;
    // An error box in a log waits for nobody: the user at the terminal would
    // wait before a silent screen.
    if (errorBox && isatty(STDERR_FILENO) != 1) interactive = false;
    return AskOnTerminal(standardInput, out, text, caption, type, interactive);
  });
}
