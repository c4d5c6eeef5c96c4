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

/// Whether the open file `fd` shows extended attributes (an ACL is one);
/// true where that cannot be told.
bool HasAttributes(int fd) {
  const ssize_t names = flistxattr(fd, nullptr, 0);
  return names != 0 && !(names < 0 && (errno == ENOTSUP || errno == ENOSYS));
}

/// Whether the open file `fd` has no access ACL beyond its permission bits.
bool HasNoAcl(int fd) {
  return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0 &&
         (errno == ENODATA || errno == ENOTSUP);
}

}  // namespace

bool CopyFileAttributes(int from, int to) {
  // Most files carry no attributes, and a copy made beside them none
  // either: the permission bits, given already, are then the whole of it.
  if (!HasAttributes(from) && !HasAttributes(to)) return true;
  // Nor is a copy without an ACL given one that its bits would give it
  // (what perm_copy_fd does); one that took an ACL from a default ACL of
  // the folder gets the old file's, or loses it.
  const bool neitherHasAcl = HasNoAcl(from) && HasNoAcl(to);
  return (neitherHasAcl || perm_copy_fd("source", from, "copy", to, nullptr) == 0) &&
         attr_copy_fd("source", from, "copy", to, attr_copy_check_permissions,
                      nullptr) == 0;
}
