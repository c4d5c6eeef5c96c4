// The floor of the tool's replace: the least a program can do to make the
// same changes to kelto.ini, each change, bytes and name, on stable storage
// before the next begins, the way the tool lands one. For each setting in
// turn: read the file, edit the text, write it whole into an unnamed file in
// the folder (O_TMPFILE), sync it, link it to the pending name through
// /proc/self/fd, rename that over the file, sync the folder. Where the file
// system has no unnamed files the copy has the pending name from the start.
// It carries no owner, mode, ACL or attribute, takes no lock and asks
// nothing: whatever the tool spends beyond this is the price of those.
//
// The copy is synced with fsync, as the tool syncs it, not fdatasync: the
// copy is a new inode, so its size and blocks, without which its data cannot
// be read back, go into the same journal commit either call waits for; the
// rest of the inode rides along in that commit for nothing, and it is part of
// what the tool promises (the copy's mode and owner are the file's identity).
//
// Usage: replace_floor PATH SECTION KEY VALUE [KEY VALUE ...]
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "tests/bench/floor_edit.h"

int main(int argc, char** argv) {
  FloorCheckUsage(argc, argv);
  const char* name;
  const int dir = FloorOpenFolder(argv[1], &name);
  char pending[4096];
  if (snprintf(pending, sizeof pending, ".%s.pending", name) >= (int)sizeof pending) {
    errno = ENAMETOOLONG;
    FloorDie(name);
  }
  for (int i = 3; i + 1 < argc; i += 2) {
    const int file = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (file < 0) FloorDie(argv[1]);
    size_t size;
    char* text = FloorReadAll(file, &size);
    close(file);
    const struct FloorEdit edit = FloorPlanEdit(text, size, argv[2], argv[i], argv[i + 1]);
    char* edited = FloorApply(text, &size, &edit);
    free(text);

    int copy = openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
    const int named = copy < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    if (named) copy = openat(dir, pending, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (copy < 0) FloorDie("open the copy");
    FloorWriteAll(copy, edited, size, 0, "write the copy");
    free(edited);
    if (fsync(copy) != 0) FloorDie("fsync the copy");
    if (!named) {
      char self[64];
      snprintf(self, sizeof self, "/proc/self/fd/%d", copy);
      if (linkat(AT_FDCWD, self, dir, pending, AT_SYMLINK_FOLLOW) != 0) FloorDie("link the copy");
    }
    if (close(copy) != 0) FloorDie("close the copy");
    if (renameat(dir, pending, dir, name) != 0) FloorDie("rename the copy");
    if (fsync(dir) != 0) FloorDie("fsync the folder");
  }
  return 0;
}
