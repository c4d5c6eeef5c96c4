// Implements unnamed_file.h where the system offers no unnamed files.
#include <cerrno>
#include <string>

#include "platform/posix/files/unnamed_file.h"

int OpenUnnamedFile(int, mode_t) {
  errno = ENOTSUP;
  return -1;
}

bool NameUnnamedFile(int, int, const std::string&) {
  errno = ENOTSUP;
  return false;
}
