// Implements attribute_copy.h with libacl and libattr, the copying that
// coreutils relies on: ACLs through perm_copy_fd, every other extended
// attribute through attr_copy_fd, filtered as /etc/xattr.conf says (ACLs
// are left to perm_copy_fd; attributes only the kernel may write are
// skipped).
#include <acl/libacl.h>
#include <attr/libattr.h>

#include "platform/posix/files/attribute_copy.h"

bool CopyFileAttributes(int from, int to) {
  return perm_copy_fd("source", from, "copy", to, nullptr) == 0 &&
         attr_copy_fd("source", from, "copy", to, attr_copy_check_permissions,
                      nullptr) == 0;
}
