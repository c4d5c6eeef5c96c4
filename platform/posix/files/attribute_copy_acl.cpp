// Implements attribute_copy.h with libacl and libattr, the copying that
// coreutils relies on: ACLs through perm_copy_fd, every other extended
// attribute through attr_copy_fd, filtered as /etc/xattr.conf says (ACLs
// are left to perm_copy_fd; attributes only the kernel may write are
// skipped).
#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/xattr.h>

#include <cerrno>

#include "platform/posix/files/attribute_copy.h"

namespace {

/// Whether the open file `fd` has no access ACL beyond its permission bits.
bool HasNoAcl(int fd) {
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0 &&
         (errno == ENODATA || errno == ENOTSUP);
}

}  // namespace

bool CopyFileAttributes(int from, int to) {
  // Most files have no ACL, and a copy without one, made beside them, has
  // the permission bits already: writing it one that the bits would give
  // it (what perm_copy_fd does) changes nothing. A copy that took an ACL
  // from a default ACL of the folder gets the old file's, or loses it.
  const bool neither = HasNoAcl(from) && HasNoAcl(to);
  return (neither || perm_copy_fd("source", from, "copy", to, nullptr) == 0) &&
         attr_copy_fd("source", from, "copy", to, attr_copy_check_permissions,
                      nullptr) == 0;
}
