// Implements MessageBoxA of platform/win32_api.h: a window when the POSIX
// entry asks for windows (ShowBoxesAsWindows), else, and when no window
// could be shown, a prompt on the terminal.
// A question left without an answer, or a question or notice that could
// not be written, leaves its cause (platform/failure_cause.h).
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
#include <utility>
#include <vector>

#include "platform/posix/desktop/desktop_box.h"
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

/// Writes all of `text`. A failure cannot change the box's answer; it is
/// kept in `outcome` for the caller to report once the run is over.
void Show(int fd, std::string_view text, BoxOutcome* outcome) {
  while (!text.empty()) {
    const ssize_t put = write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (outcome->outputError == 0) outcome->outputError = put < 0 ? errno : EIO;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

/// "Please answer y or n.": the buttons' initials, for an answer that named
/// none of them.
std::string AnswerHint(const std::vector<BoxButton>& buttons) {
  std::string hint = "Please answer ";
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (i > 0) hint += i + 1 == buttons.size() ? " or " : ", ";
    hint += static_cast<char>(buttons[i].name[0] | 0x20);  // ASCII lower case
  }
  return hint + ".\n";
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

// What the POSIX entry said of the boxes to come: only its run with the
// boxes shows windows, never --yes, the tests or another caller.
bool boxesAsWindows = false;
std::string errorBoxLine;  // the line ShowUnderNextErrorBox gave, until an error box takes it

}  // namespace

void ShowBoxesAsWindows(bool windows) { boxesAsWindows = windows; }

void ShowUnderNextErrorBox(std::string line) { errorBoxLine = std::move(line); }

int AskOnTerminal(AnswerReader& in, int outFd, const char* text, const char* caption,
                  UINT type, bool interactive, BoxOutcome* outcome) {
  BoxOutcome ignored;
  BoxOutcome& result = outcome ? *outcome : ignored;
  result = {};
  const std::vector<BoxButton> buttons = ButtonsOf(type);
  const BoxButton& defaultButton = buttons.front();
  const std::string row = ButtonRow(buttons, defaultButton);
  Show(outFd, BoxLines(caption, text), &result);
  if (buttons.size() == 1 && !interactive) {
    Show(outFd, row + "\n", &result);
    return defaultButton.id;
  }
  for (;;) {
    Show(outFd, row + "> ", &result);
    const AnswerLine line = in.ReadLine();
    if (line.read == AnswerRead::kEnd || line.read == AnswerRead::kEndless ||
        line.read == AnswerRead::kError) {
      const BoxButton& refusal = RefusingButton(buttons);
      const std::string reason = NoAnswerReason(line);
      // A notice is dismissed by the end of input too; a choice is not made.
      if (buttons.size() > 1) result.noAnswer = reason;
      Show(outFd, "\n" + std::string(refusal.name) + " (" + reason + ")\n", &result);
      return refusal.id;
    }
    const std::string answer = WithoutBlanksAround(line.text);
    // A terminal echoes what was typed; other input is shown here instead.
    if (!interactive) {
      Show(outFd, Printable(answer) + (line.read == AnswerRead::kTooLong ? "...\n" : "\n"),
           &result);
    }
    // OK is a notice's only button: whatever line dismisses it means OK.
    if (buttons.size() == 1) return defaultButton.id;
    if (line.read != AnswerRead::kTooLong) {
      if (answer.empty()) return defaultButton.id;
      if (const BoxButton* button = ButtonNamed(buttons, answer)) return button->id;
    }
    Show(outFd, AnswerHint(buttons), &result);
  }
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return WithoutExceptions(0, [&] {
    text = text ? text : "";
    caption = caption ? caption : "Error";
    const bool errorBox = (type & MB_ICONMASK) == MB_ICONERROR;
    const std::string underText = errorBox ? std::exchange(errorBoxLine, {}) : std::string();
    std::string noWindow;
    if (boxesAsWindows) {
      const WindowAnswer window = AskInWindow(text, caption, type, underText);
      if (window.answer != 0) return window.answer;
      noWindow = "no window could be shown: " + window.failure;
    }
    static AnswerReader standardInput(STDIN_FILENO);
    bool interactive = isatty(STDIN_FILENO) == 1;
    FileDescriptor terminal(interactive && !errorBox ? TerminalOfStandardInput() : -1);
    const int out = terminal.valid() ? terminal.get() : errorBox ? STDERR_FILENO : STDOUT_FILENO;
    // An error box in a log waits for nobody: the user at the terminal would
    // wait before a silent screen.
    if (errorBox && isatty(STDERR_FILENO) != 1) interactive = false;
    BoxOutcome outcome;
    const int answer =
        AskOnTerminal(standardInput, out, text, caption, type, interactive, &outcome);
    // The error box has nowhere else to go: its own failure is not reported.
    if (!outcome.noAnswer.empty()) {
      LeaveFailureCause({FailureCause::Kind::kNoAnswer,
                         noWindow.empty() ? outcome.noAnswer : noWindow});
    } else if (outcome.outputError != 0 && !errorBox) {
      LeaveFailureCause({FailureCause::Kind::kBoxNotShown, std::strerror(outcome.outputError)});
    }
    return answer;
  });
}
