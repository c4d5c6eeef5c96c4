// Implements GetFileAttributesA of platform/win32_api.h.
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/wine/dos_path.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"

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
