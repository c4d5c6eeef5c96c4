#include "profile/plotter_profile.h"

#include "runtime/ini_file.h"

// Keys and values are read verbatim by the plotter application, spelling
// included (kDelimeterKey); the numbers are its codes, not physical values.
const PlotterProfile kVelorim415Profile = {
    "Plotter Settings",
    {{
        {"Default Plotter", "Custom Plotter"},
        {"Page Feed", "0"},
        {"Return to Start", "0"},
        {"Port", "3"},
        {"Rotate", "0"},
        {"Baud Rate", "4"},
        {"Data Bits", "4"},
        {"Flow Control", "2"},
        {"Parity", "2"},
        {"Stop Bits", "0"},
        {"RTS", "1"},
        {"DTR", "1"},
        {"Custom Plotter: Units Per MM", "4000"},
        {"Custom Plotter: Absolute", "1"},
        {"Custom Plotter: Initialization", ";:H A L0 ECN U U0,0"},
        {"Custom Plotter: Pen Up", "U"},
        {"Custom Plotter: Pen Down", "D"},
        {"Custom Plotter: Terminator", " "},
        {kDelimeterKey, ","},
        {"Custom Plotter: EndOfFile", "U @ ;:H A L0 ECN U U0,0"},
        {"OverCut", "0"},
    }},
};

void WritePlotterProfile(const std::string& path) {
  TIniFile ini(path);
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    ini.WriteString(kVelorim415Profile.section, entry.key, entry.value);
  }
}
