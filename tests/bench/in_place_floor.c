// The floor of the tool's edit in place: the least a program can do to make
// the same changes to kelto.ini in place, each change on stable storage
// before the next begins, with the old bytes it overwrites durable first, so
// that a crash at any instant can be undone. One journal beside the file for
// the whole run, its name synced once; per setting: read the file, edit the
// text, write the old bytes from the edit's offset on (after their offset
// and length) into the journal and fdatasync it, write the new bytes from
// that offset into the file, cut it if it shrank, fdatasync it. At the end
// the journal is removed and the folder synced, so that no journal outlives
// the run. 21 settings make 44 syncs.
//
// fdatasync, not fsync, for both files: only their bytes and sizes must
// survive a crash, and fdatasync makes exactly those durable.
//
// Usage: in_place_floor PATH SECTION KEY VALUE [KEY VALUE ...]
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

#include "tests/bench/floor_edit.h"

int main(int argc, char** argv) {
  FloorCheckUsage(argc, argv);
  const char* name;
  const int dir = FloorOpenFolder(argv[1], &name);
  const int file = openat(dir, name, O_RDWR | O_CLOEXEC);
  if (file < 0) FloorDie(argv[1]);
  char journalName[4096];
  if (snprintf(journalName, sizeof journalName, ".%s.journal", name) >= (int)sizeof journalName) {
    errno = ENAMETOOLONG;
    FloorDie(name);
  }
  const int journal = openat(dir, journalName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (journal < 0) FloorDie("create the journal");
  if (fsync(dir) != 0) FloorDie("fsync the folder");

  for (int i = 3; i + 1 < argc; i += 2) {
    size_t size;
    char* text = FloorReadAll(file, &size);
    const struct FloorEdit edit = FloorPlanEdit(text, size, argv[2], argv[i], argv[i + 1]);
    const uint64_t header[2] = {edit.at, size - edit.at};
    const struct iovec record[2] = {{(void*)header, sizeof header},
                                    {text + edit.at, size - edit.at}};
    const size_t recordSize = sizeof header + size - edit.at;
    if (pwritev(journal, record, 2, 0) != (ssize_t)recordSize) FloorDie("write the journal");
    if (fdatasync(journal) != 0) FloorDie("fdatasync the journal");

    const size_t oldSize = size;
    char* edited = FloorApply(text, &size, &edit);
    free(text);
    FloorWriteAll(file, edited + edit.at, size - edit.at, (off_t)edit.at, "write the file");
    free(edited);
    if (size < oldSize && ftruncate(file, (off_t)size) != 0) FloorDie("cut the file");
    if (fdatasync(file) != 0) FloorDie("fdatasync the file");
  }
  if (close(journal) != 0 || unlinkat(dir, journalName, 0) != 0) FloorDie("remove the journal");
  if (fsync(dir) != 0) FloorDie("fsync the folder");
  return 0;
}
