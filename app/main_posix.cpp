// Process entry of the POSIX build. Arguments are ignored.
#include "message_box.h"
#include "run_sequence.h"
#include "uncaught_error.h"

int main() { ProtectStandardStreams(); return RunWithDefaultErrorHandling(RunPlotterSetup); }
