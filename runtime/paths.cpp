// OS-independent: everything here goes through platform/win32_api.h.
#include "runtime/paths.h"

#include "platform/win32_api.h"

namespace {

/// Index of the last separator (backslash, or colon too when `orColon`) that
/// is not the trail byte of a double-byte character, or npos.
std::string::size_type LastSeparator(const std::string& path, bool orColon) {
  std::string::size_type last = std::string::npos;
  for (std::string::size_type i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' || (orColon && c == ':')) {
      last = i;
    } else if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      ++i;  // the trail byte belongs to this character
    }
  }
  return last;
}

}  // namespace

std::string IncludeTrailingBackslash(const std::string& path) {
  if (!path.empty() && LastSeparator(path, false) == path.size() - 1) {
    return path;
  }
  return path + '\\';
}

std::string ExtractFilePath(const std::string& path) {
  const auto last = LastSeparator(path, true);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ExtractFileName(const std::string& path) {
  const auto last = LastSeparator(path, true);
  return last == std::string::npos ? path : path.substr(last + 1);
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
