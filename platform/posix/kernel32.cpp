// Stand-ins for the kernel32 calls other than the profile service.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "dos_path.h"
#include "last_error.h"
#include "win32_api.h"

namespace {

thread_local DWORD lastError = 0;

UINT CopyDirectory(const char* directory, LPSTR buffer, UINT size) {
  const UINT length = static_cast<UINT>(std::strlen(directory));
  if (size <= length) return length + 1;
  std::memcpy(buffer, directory, length + 1);
  return length;
}

}  // namespace

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

BOOL FailWithErrno(int error) {
  SetLastError(Win32ErrorFromErrno(error));
  return FALSE;
}

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return CopyDirectory(kWindowsDirectory, buffer, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return CopyDirectory("C:\\windows\\system32", buffer, size);
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  return WithoutExceptions(INVALID_FILE_ATTRIBUTES, [&] {
    struct stat info;
    if (stat(ToUnixPath(path).c_str(), &info) != 0) {
      FailWithErrno(errno);
      return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // Windows keeps one read-only bit; a file nobody may write carries it.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return FILE_ATTRIBUTE_READONLY;
    }
    return FILE_ATTRIBUTE_NORMAL;
  });
}

BOOL WINAPI IsDBCSLeadByte(BYTE) { return FALSE; }

// A module is identified by its load address, as an HMODULE is on Windows.
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module) {
  Dl_info info;
  if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0 ||
      dladdr(address, &info) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

// The file name is given as Wine shows a Unix file: on drive Z:.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  Dl_info info;
  if (size == 0 || dladdr(module, &info) == 0 || !info.dli_fname) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WithoutExceptions(DWORD{0}, [&] {
    std::string name = info.dli_fname;
    for (char& c : name) c = c == '/' ? '\\' : c;
    if (!name.empty() && name[0] == '\\') name.insert(0, "Z:");
    // Like Windows: truncated to fit, always terminated.
    const DWORD length = std::min<DWORD>(static_cast<DWORD>(name.size()), size - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return length;
  });
}
