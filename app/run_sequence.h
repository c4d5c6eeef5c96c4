// The tool's whole run: ask, locate, write, report.
#pragma once

/// Returns the exit code: 0 after No or once the profile is written. A failed
/// write raises out of here; nothing in the tool catches it.
int RunPlotterSetup();
