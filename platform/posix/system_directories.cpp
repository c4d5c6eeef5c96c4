// Implements GetWindowsDirectoryA and GetSystemDirectoryA of
// platform/win32_api.h: the directories of a Wine prefix.
#include <cstring>

#include "platform/posix/wine/dos_path.h"
#include "platform/win32_api.h"

namespace {

UINT CopyDirectory(const char* directory, LPSTR buffer, UINT size) {
  const UINT length = static_cast<UINT>(std::strlen(directory));
  if (size <= length) return length + 1;
  std::memcpy(buffer, directory, length + 1);
  return length;
}

}  // namespace

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return CopyDirectory(kWindowsDirectory, buffer, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return CopyDirectory("C:\\windows\\system32", buffer, size);
}
