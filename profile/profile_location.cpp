#include "profile/profile_location.h"

#include "runtime/paths.h"
#include "platform/win32_api.h"

std::string ResolveProfilePath() {
  // One buffer serves both queries, each told it holds one character less
  // than it does, so the text always ends in a NUL the queries never touch.
  char directory[256] = {};
  const UINT capacity = sizeof directory - 1;

  GetWindowsDirectoryA(directory, capacity);
  std::string candidate =  // not const, so that returning it moves it
      IncludeTrailingBackslash(directory) + "System\\kelto.ini";
  if (DirectoryExists(ExtractFilePath(candidate))) return candidate;

  GetSystemDirectoryA(directory, capacity);
  return IncludeTrailingBackslash(directory) + "kelto.ini";
}
