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

ProcessStart Exit(int code) {
  ProcessStart start;
  start.exitCode = code;
  return start;
}

/// Long options without a short form: getopt_long values that are no character.
constexpr int kCheckOption = 0x100;
constexpr int kDiffOption = 0x101;
constexpr int kListOption = 0x102;
constexpr int kJsonOption = 0x103;
constexpr int kAllOption = 0x104;

struct Options {
  bool help = false;
  bool version = false;
  bool yes = false;
  bool check = false;
  bool diff = false;
  bool list = false;
  bool json = false;
  bool all = false;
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
      {"json", no_argument, nullptr, kJsonOption},
      {"all", no_argument, nullptr, kAllOption},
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
      case kJsonOption: options.json = true; break;
      case kAllOption: options.all = true; break;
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
  } else if (options.json && !options.check && !options.list) {
    std::fprintf(stderr, "%s: option --json goes only with --check or --list\n", name);
    options.usageError = true;
  } else if (options.json && options.diff) {
    std::fprintf(stderr, "%s: options --json and --diff are mutually exclusive\n", name);
    options.usageError = true;
  } else if (options.all && options.list) {
    std::fprintf(stderr, "%s: options --all and --list are mutually exclusive\n", name);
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
         "      --all      with --yes or --check: configure, or check, every prefix\n"
         "                 --list finds; alone: ask once, then configure them all\n"
         "      --json     with --check or --list: answer in one JSON document\n"
         "  -h, --help     display this help and exit\n"
         "  -V, --version  output version information and exit\n"
         "\n"
         "The Wine prefix is $WINEPREFIX, by default ~/.wine. The exit status is\n"
         "under EXIT STATUS in the manual page, with examples: man " + name + "\n";
}

}  // namespace

bool WriteStandardOutput(std::string_view text, const char* name) {
  errno = 0;
  // As bytes: a diff of a UTF-16 file or a value may hold NULs.
  std::fwrite(text.data(), 1, text.size(), stdout);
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
    std::fprintf(stderr, "%s: try '%s --help' for more information\n", program.name,
                 program.name);
    return Exit(2);
  }
  if (options.help) {
    return Exit(WriteStandardOutput(HelpText(program), program.name) ? 0 : 1);
  }
  if (options.version) {
    const std::string version = std::string(program.name) + " " + program.version + "\n" +
                                program.copyright + "\n" + program.license + "\n";
    return Exit(WriteStandardOutput(version, program.name) ? 0 : 1);
  }

  // A refusal leaves --check and --list unable to tell: diff's 2, not 1.
  const int refused = options.check || options.list ? 2 : 1;
  const bool searches = options.list || options.all;
  const bool asks = !options.yes && !options.check && !options.list;
  const auto refuse = [&](const std::string& why) {
    const std::string line = std::string(program.name) + ": " + why;
    std::fprintf(stderr, "%s\n", line.c_str());
    ProcessStart start = Exit(refused);
    if (asks) start.refusal = line;
    return start;
  };
  if (const std::string why = SudoRefusal(program.name, program.prefixMaker, searches); !why.empty()) {
    return refuse(why);
  }
  ProcessStart start = Exit(0);
  start.action = ProcessAction::kRun;
  start.json = options.json;
  start.all = options.all;
  if (options.check) start.action = options.diff ? ProcessAction::kDiff : ProcessAction::kCheck;
  if (options.yes) start.action = ProcessAction::kUnattended;
  if (options.list) start.action = ProcessAction::kList;
  if (searches) return start;
  std::string problem;
  start.prefix = ChosenWinePrefix(&problem);
  if (problem.empty()) problem = CheckWinePrefix(start.prefix, program.prefixMaker);
  if (!problem.empty() && options.json) {
    start.prefixProblem = problem;
  } else if (!problem.empty()) {
    return refuse(problem);
  }
  return start;
}
