// Windows paths onto the file system of a Wine prefix.
#pragma once

#include <string>
#include <vector>

struct DosPath {
  char drive = 0;  // lower-case letter, or 0 for a path without a drive
  std::vector<std::string> components;  // empty components dropped
  bool trailingSeparator = false;
};

/// The Windows directory of the prefix.
inline constexpr char kWindowsDirectory[] = "C:\\windows";

/// The file a profile call means by `path`: a bare file name (no drive, no
/// '\\' or '/') lies in the Windows directory; any other path is as given.
std::string ProfileFilePath(const std::string& path);

/// Splits "X:\a\b" (either slash) into its drive and components.
DosPath SplitDosPath(const std::string& path);

/// The Unix path of a Windows path, as Wine maps it in WinePrefix()
/// (wine_prefix.h): drive X: is
/// <prefix>/dosdevices/x:, with <prefix>/drive_c for a C: that has no such
/// link. In a 64-bit prefix (one with C:\windows\syswow64), the system
/// directory C:\windows\system32 is syswow64, as for a 32-bit program
/// under Wine. Each component is the existing entry of that name, or else the one
/// that matches it without regard to case, or else the name as given. A
/// path without a drive is taken relative to the working directory.
/// A drive's root and the folders found are remembered for the life of the
/// process, so a path asked for again costs one lookup, of its file, which
/// a write may have created meanwhile. `mayBeLink`, where given, is set to
/// false when that lookup found the last component and no symbolic link.
std::string ToUnixPath(const std::string& path, bool* mayBeLink = nullptr);
