// Process entry of the POSIX build. Arguments are ignored.
#include <cstdio>
#include <string>

#include "platform/posix/dos_path.h"
#include "platform/posix/message_box.h"
#include "app/run_sequence.h"
#include "runtime/uncaught_error.h"

int main() {
  ProtectStandardStreams();
  // As Wine does, before anything else: a prefix is its owner's alone.
  std::string prefix;
  if (WinePrefixOwnedByAnother(&prefix)) {
    std::fprintf(stderr, "plotter-setup: '%s' is not owned by you\n", prefix.c_str());
    return 1;
  }
  return RunWithDefaultErrorHandling(RunPlotterSetup);
}
