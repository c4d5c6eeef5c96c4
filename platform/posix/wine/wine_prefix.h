// The Wine prefix the POSIX stand-ins work in: where it is, and whether
// Wine would work in it.
#pragma once

#include <string>

/// The Wine prefix as Wine chooses it: $WINEPREFIX when set, even empty;
/// otherwise the .wine folder of the home directory, which is $HOME when set
/// and else the user database's home of the real user. Stores in `problem`,
/// when not null, why Wine would refuse that choice (a relative path, no
/// home), or clears it.
std::string WinePrefix(std::string* problem = nullptr);

/// Why the prefix cannot be worked in, in one line that says how to make
/// one (wineboot or `prefixMaker`), or empty: it must exist, be a folder
/// owned by the user running this process (Wine refuses any other, root
/// included) and hold drive_c or dosdevices.
std::string CheckWinePrefix(const std::string& prefix, const char* prefixMaker);
