#include "profile/profile_location.h"

#include "runtime/paths.h"
#include "platform/win32_api.h"

std::string ResolveProfilePath() {
  // One buffer serves both queries, each told it holds one character less
  // than it does, so the text always ends in a NUL the queries never touch.
  char directory[256] = {};
  const UINT capacity = sizeof directory - 1;

  GetWindowsDirectoryA(directory, capacity);
  const std::string candidate =
      IncludeTrailingBackslash(directory) + "System\\kelto.ini";
  // One copy of a short path a run; the Windows program is kept as built.
  // NOLINTNEXTLINE(performance-no-automatic-move)
  if (DirectoryExists(ExtractFilePath(candidate))) return candidate;

  GetSystemDirectoryA(directory, capacity);
  return IncludeTrailingBackslash(directory) + "kelto.ini";
}
