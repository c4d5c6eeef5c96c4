// Implements command_line.h: the GNU conventions for the command line.
#include "app/posix/command_line.h"

#include <fcntl.h>
#include <getopt.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/wine/wine_prefix.h"

namespace {

/// Long options without a short form: getopt_long values that are no character.
constexpr int kCheckOption = 0x100;
constexpr int kDiffOption = 0x101;
constexpr int kListOption = 0x102;

struct Options {
  bool help = false;
  bool version = false;
  bool yes = false;
  bool check = false;
  bool diff = false;
  bool list = false;
  bool usageError = false;
};

/// Parses the options. getopt_long names a bad option itself, in the words
/// GNU programs use, after the name it finds in argv[0]; it gets the
/// program's name there, so every message starts alike however the program
/// was started. Help and version are taken as soon as they come, as GNU
/// programs take them; operands are an error.
Options ParseOptions(int argc, char* argv[], const char* name) {
  static const option kLongOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"yes", no_argument, nullptr, 'y'},
      {"check", no_argument, nullptr, kCheckOption},
      {"diff", no_argument, nullptr, kDiffOption},
      {"list", no_argument, nullptr, kListOption},
      {nullptr, 0, nullptr, 0},
  };
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  std::string program = name;
  args[0] = program.data();

  Options options;
  opterr = 1;
  optind = 0;  // glibc: start afresh, whatever an earlier parse left
  for (int c; (c = getopt_long(argc, args.data(), "hVy", kLongOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h': options.help = true; return options;
      case 'V': options.version = true; return options;
      case 'y': options.yes = true; break;
      case kCheckOption: options.check = true; break;
      case kDiffOption: options.diff = true; break;
      case kListOption: options.list = true; break;
      default: options.usageError = true; return options;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "%s: extra operand '%s'\n", name, args[optind]);
    options.usageError = true;
  } else if (options.yes + options.check + options.list > 1) {
    std::fprintf(stderr, "%s: options %s are mutually exclusive\n", name,
                 options.list ? (options.yes ? "--yes and --list" : "--check and --list")
                              : "--yes and --check");
    options.usageError = true;
  } else if (options.diff && !options.check) {
    std::fprintf(stderr, "%s: option --diff goes only with --check\n", name);
    options.usageError = true;
  }
  return options;
}

std::string HelpText(const ProgramInfo& program) {
  const std::string name = program.name;
  return "Usage: " + name + " [OPTION]...\n" + program.description +
         "\n"
         "  -y, --yes      answer Yes without asking; needs no terminal\n"
         "      --check    only tell whether the application will read the settings,\n"
         "                 listing those it would read otherwise; writes nothing\n"
         "      --diff     with --check: show instead, as a unified diff, what a run\n"
         "                 would change in kelto.ini\n"
         "      --list     list the Wine prefixes in the usual places, each with the\n"
         "                 state --check would give\n"
         "  -h, --help     display this help and exit\n"
         "  -V, --version  output version information and exit\n"
         "\n"
         "The Wine prefix is $WINEPREFIX, by default ~/.wine. The exit status is\n"
         "under EXIT STATUS in the manual page, with examples: man " + name + "\n";
}

}  // namespace

bool WriteStandardOutput(const std::string& text, const char* name) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%s: write error: %s\n", name, std::strerror(errno ? errno : EIO));
  return false;
}

void ProtectStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // Opened the other way round, it fails every read or write with
      // EBADF, as the closed descriptor did, and says so in its own words.
      // open() returns the lowest free descriptor: this one.
      const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
      if (opened != fd && opened != -1) close(opened);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

ProcessStart StartPosixProcess(int argc, char* argv[], const ProgramInfo& program) {
  ProtectStandardStreams();
  const Options options = ParseOptions(argc, argv, program.name);
  if (options.usageError) {
    std::fprintf(stderr, "Try '%s --help'.\n", program.name);
    return {ProcessAction::kExit, 2};
  }
  if (options.help) {
    return {ProcessAction::kExit, WriteStandardOutput(HelpText(program), program.name) ? 0 : 1};
  }
  if (options.version) {
    const std::string version = std::string(program.name) + " " + program.version + "\n" +
                                program.copyright + "\n" + program.license + "\n";
    return {ProcessAction::kExit, WriteStandardOutput(version, program.name) ? 0 : 1};
  }

  // A refusal leaves --check and --list unable to tell: diff's 2, not 1.
  const int refused = options.check || options.list ? 2 : 1;
  if (const std::string why = SudoRefusal(program.name, program.prefixMaker, options.list); !why.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
    return {ProcessAction::kExit, refused};
  }
  if (options.list) return {ProcessAction::kList, 0};
  std::string problem;
  const std::string prefix = WinePrefix(&problem);
  if (problem.empty()) problem = CheckWinePrefix(prefix, program.prefixMaker);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.name, problem.c_str());
    return {ProcessAction::kExit, refused};
  }

  if (options.check) return {options.diff ? ProcessAction::kDiff : ProcessAction::kCheck, 0};
  return {options.yes ? ProcessAction::kUnattended : ProcessAction::kRun, 0};
}
