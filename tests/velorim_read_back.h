// The Velorim-415 settings as the platform's profile reader returns them:
// blanks trimmed, so the Terminator's single space reads as empty.
#pragma once

#include <utility>

inline constexpr const char kPlotterSection[] = "Plotter Settings";

inline constexpr std::pair<const char*, const char*> kVelorimReadBack[21] = {
    {"Default Plotter", "Custom Plotter"}, {"Page Feed", "0"},
    {"Return to Start", "0"}, {"Port", "3"}, {"Rotate", "0"}, {"Baud Rate", "4"},
    {"Data Bits", "4"}, {"Flow Control", "2"}, {"Parity", "2"}, {"Stop Bits", "0"},
    {"RTS", "1"}, {"DTR", "1"}, {"Custom Plotter: Units Per MM", "4000"},
    {"Custom Plotter: Absolute", "1"},
    {"Custom Plotter: Initialization", ";:H A L0 ECN U U0,0"},
    {"Custom Plotter: Pen Up", "U"}, {"Custom Plotter: Pen Down", "D"},
    {"Custom Plotter: Terminator", ""}, {"Custom Plotter: Delimeter", ","},
    {"Custom Plotter: EndOfFile", "U @ ;:H A L0 ECN U U0,0"}, {"OverCut", "0"}};
