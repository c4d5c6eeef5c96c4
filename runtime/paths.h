// Path operations on Windows path text in the ANSI code page. In a
// double-byte code page a trail byte that happens to equal '\' (0x5C) or ':'
// is part of a character, not a separator, so scans walk whole characters.
#pragma once

#include <string>

/// `path` with a backslash appended unless it already ends in one;
/// the empty text becomes "\".
std::string IncludeTrailingBackslash(const std::string& path);

/// `path` up to and including its last backslash or colon, or "".
std::string ExtractFilePath(const std::string& path);

/// `path` after its last backslash or colon.
std::string ExtractFileName(const std::string& path);

/// Whether `path` names an existing directory.
bool DirectoryExists(const std::string& path);
