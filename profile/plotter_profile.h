// The Velorim-415 settings for the plotter application, and their writer.
#pragma once

#include <array>
#include <string>

struct ProfileEntry {
  const char* key;
  const char* value;
};

struct PlotterProfile {
  const char* section;
  std::array<ProfileEntry, 21> entries;  // in the order they are written
};

/// The key of entry 19, misspelled on purpose: "Delimeter" is the key the
/// plotter application reads, so it must be written exactly so.
inline constexpr char kDelimeterKey[] = "Custom Plotter: Delimeter";

extern const PlotterProfile kVelorim415Profile;

/// Writes every entry of kVelorim415Profile into the profile file at `path`,
/// one write per entry, then flushes the file. Raises EIniFileException at
/// the first write the platform refuses; earlier entries stay written.
void WritePlotterProfile(const std::string& path);
