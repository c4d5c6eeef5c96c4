// Implements attribute_copy.h for a build without libacl and libattr: it
// cannot vouch for a copy, so a file is never replaced, only edited in place.
#include <cerrno>

#include "platform/posix/files/attribute_copy.h"

bool CopyFileAttributes(int, int) {
  errno = ENOTSUP;
  return false;
}
