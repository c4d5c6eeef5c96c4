// The tool's whole run: ask, locate, write, report.
#pragma once

/// The completion notice's caption, misspelled on purpose: users and their
/// documentation know the box by this text, so it stays exactly so.
inline constexpr char kNoticeCaption[] = "Opertation complete";

/// Returns the exit code: 0 after No or once the profile is written. A failed
/// write raises out of here; nothing in the tool catches it.
int RunPlotterSetup();

/// What the run does after Yes: locates kelto.ini and writes the profile
/// into it. A failed write raises out of here.
void ApplyPlotterProfile();
