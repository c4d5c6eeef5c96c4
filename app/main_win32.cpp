// Process entry of the Windows build: a GUI process with no window of its
// own. The command line is ignored.
#include "app/run_sequence.h"
#include "runtime/uncaught_error.h"
#include "platform/win32_api.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return RunWithDefaultErrorHandling(RunPlotterSetup);
}
