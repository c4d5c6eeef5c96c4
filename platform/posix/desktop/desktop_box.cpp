// Implements desktop_box.h over posix_spawn: the tool runs the companion and
// reads its answer from the exit status.
//
// Why a companion program, not GTK loaded into this process: the process
// that writes kelto.ini then holds no toolkit, with its threads, signal
// handlers and environment-driven modules (input methods, themes,
// accessibility); nothing is dlopened, so no toolkit ABI is declared by hand
// here; and the tool keeps running, with its terminal boxes, where no
// desktop library is installed (`ldd plotter-setup` names none). The cost,
// a process per box, is a few milliseconds against a person's answer.
#include "platform/posix/desktop/desktop_box.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/files/file_io.h"
#include "platform/posix/terminal/terminal_box.h"

extern char** environ;

#ifndef PLOTTER_DIALOG_FROM_TOOL
#error "PLOTTER_DIALOG_FROM_TOOL: the companion's path from the tool's folder, set by CMake"
#endif

namespace {

bool Named(const char* value) { return value != nullptr && value[0] != '\0'; }

/// Whether the process has a controlling terminal. Only ENXIO says it has
/// none; any other failure to open /dev/tty (a container without it, say)
/// keeps the terminal's rules.
bool HasControllingTerminal() {
  FileDescriptor tty(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
  return tty.valid() || errno != ENXIO;
}

InputKind StandardInputKind() {
  struct stat input;
  if (fstat(STDIN_FILENO, &input) != 0) return InputKind::kNothing;
  if (S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode) || S_ISREG(input.st_mode) ||
      isatty(STDIN_FILENO) == 1) {
    return InputKind::kAnswers;
  }
  return InputKind::kNothing;
}

/// The tool's own absolute path, the link the kernel keeps; empty when unknown.
std::string ToolPath() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "";
  return std::string(path, static_cast<std::size_t>(length));
}

bool IsAnswerOf(UINT type, int status) {
  for (const BoxButton& button : ButtonsOf(type)) {
    if (button.id == status) return true;
  }
  return false;
}

/// Why the companion gave no answer, from its wait status.
std::string Failure(const std::string& path, int status) {
  const std::string program = "'" + path + "'";
  if (WIFSIGNALED(status)) {
    return program + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  const int code = WEXITSTATUS(status);
  // The dynamic loader's status: the companion's libraries are recommended,
  // not required, by the packages.
  if (code == 127) {
    return program + " could not start (exit status 127): it needs GTK 3, libgtk-3-0";
  }
  return program + " showed no window (exit status " + std::to_string(code) + ")";
}

/// Starts `argv` with the signal dispositions and mask of a fresh process:
/// the tool ignores SIGPIPE, which an exec would pass on.
int Spawn(const std::vector<const char*>& argv, pid_t* child) {
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) return error;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int error = posix_spawn(child, argv[0], nullptr, &attributes,
                                const_cast<char* const*>(argv.data()), environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace

bool BoxesAreWindows(bool controllingTerminal, InputKind input, const char* waylandDisplay,
                     const char* display) {
  return !controllingTerminal && input == InputKind::kNothing &&
         (Named(waylandDisplay) || Named(display));
}

bool ThisProcessShowsWindows() {
  return BoxesAreWindows(HasControllingTerminal(), StandardInputKind(),
                         std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
}

std::string DialogProgram(const char* override, const std::string& toolPath,
                          const char* fromTool, std::string* problem) {
  if (override != nullptr) {
    // Set for the build tree and the tests; a relative name would depend on
    // the folder the tool was started in, and PATH is never searched.
    if (override[0] == '/') return override;
    *problem = "invalid PLOTTER_SETUP_DIALOG '" + std::string(override) + "': not an absolute path";
    return "";
  }
  const std::size_t slash = toolPath.rfind('/');
  if (toolPath.empty() || toolPath[0] != '/' || slash == std::string::npos) {
    *problem = "the tool's own path is unknown, so its window program cannot be found";
    return "";
  }
  return toolPath.substr(0, slash + 1) + fromTool;
}

WindowAnswer AskInWindow(const char* text, const char* caption, UINT type,
                         const std::string& detail) {
  std::string problem;
  const std::string program =
      DialogProgram(std::getenv("PLOTTER_SETUP_DIALOG"), ToolPath(), PLOTTER_DIALOG_FROM_TOOL,
                    &problem);
  if (program.empty()) return {0, problem};
  const std::string style = std::to_string(type);
  std::vector<const char*> argv = {program.c_str(), style.c_str(), caption, text};
  if (!detail.empty()) argv.push_back(detail.c_str());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (const int error = Spawn(argv, &child); error != 0) {
    return {0, "cannot run '" + program + "': " + std::strerror(error)};
  }
  int status = 0;
  while (waitpid(child, &status, 0) == -1) {
    if (errno != EINTR) return {0, "cannot wait for '" + program + "': " + std::strerror(errno)};
  }
  if (WIFEXITED(status) && IsAnswerOf(type, WEXITSTATUS(status))) {
    return {WEXITSTATUS(status), ""};
  }
  return {0, Failure(program, status)};
}
