// Copying what a file carries besides its bytes, owner and mode: its access
// control list and its extended attributes.
#pragma once

/// Copies the ACL (or, without one, the permission bits) and the extended
/// attributes of the open file `from` to the open file `to`. Returns false
/// when any of them could not be copied, or when this build cannot copy
/// them at all: the new file would then not be the old one.
bool CopyFileAttributes(int from, int to);
