// Process entry of the POSIX build. Arguments are ignored.
#include "run_sequence.h"
#include "uncaught_error.h"

int main() { return RunWithDefaultErrorHandling(RunPlotterSetup); }
