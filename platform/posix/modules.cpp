// Implements GetModuleHandleExA and GetModuleFileNameA of
// platform/win32_api.h over dladdr().
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/posix/last_error.h"
#include "platform/win32_api.h"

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
    // Like Windows since Vista: a name that does not fit is truncated and
    // terminated, and the call returns the buffer's size with
    // ERROR_INSUFFICIENT_BUFFER.
    if (name.size() >= size) {
      std::memcpy(buffer, name.data(), size - 1);
      buffer[size - 1] = '\0';
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return size;
    }
    std::memcpy(buffer, name.data(), name.size() + 1);
    return static_cast<DWORD>(name.size());
  });
}
