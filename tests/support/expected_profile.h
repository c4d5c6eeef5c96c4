// The 21 settings a run must leave in "Plotter Settings": the one table that
// every test checking them uses. It is written out here, misspelled key
// included, rather than taken from profile/, so that a change to the tool's
// own table or its constants fails a test. The bytes a fresh file holds are
// tests/support/fresh_kelto.ini.
#pragma once

#include <string>

struct ExpectedSetting {
  const char* key;
  const char* value;  // as written: the Terminator is one space
};

inline constexpr char kExpectedSection[] = "Plotter Settings";

inline constexpr ExpectedSetting kExpectedProfile[21] = {
    {"Default Plotter", "Custom Plotter"}, {"Page Feed", "0"},
    {"Return to Start", "0"}, {"Port", "3"}, {"Rotate", "0"}, {"Baud Rate", "4"},
    {"Data Bits", "4"}, {"Flow Control", "2"}, {"Parity", "2"}, {"Stop Bits", "0"},
    {"RTS", "1"}, {"DTR", "1"}, {"Custom Plotter: Units Per MM", "4000"},
    {"Custom Plotter: Absolute", "1"},
    {"Custom Plotter: Initialization", ";:H A L0 ECN U U0,0"},
    {"Custom Plotter: Pen Up", "U"}, {"Custom Plotter: Pen Down", "D"},
    {"Custom Plotter: Terminator", " "}, {"Custom Plotter: Delimeter", ","},
    {"Custom Plotter: EndOfFile", "U @ ;:H A L0 ECN U U0,0"}, {"OverCut", "0"}};

/// `value` as the platform's profile reader returns it: blanks trimmed, so
/// the Terminator's single space reads as empty.
inline std::string ReadBack(const char* value) {
  std::string text = value;
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
