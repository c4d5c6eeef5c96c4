// What the two C floors share: failing loudly, whole reads and writes, and
// the least text edit that makes the tool's bytes on the benchmark's
// kelto.ini. Plain C, so that a floor pays for no C++ run-time start-up.
#pragma once

#include <stddef.h>
#include <sys/types.h>

/// One change to a text: [at, at + removed) becomes `inserted`.
struct FloorEdit {
  size_t at;
  size_t removed;
  char inserted[512];
  size_t insertedSize;
};

/// Prints "PROGRAM: WHAT: strerror(errno)" on stderr and exits 1.
_Noreturn void FloorDie(const char* what);

/// The whole of `fd` from offset 0, in a buffer of malloc's that the caller
/// frees; its size in `*size`.
char* FloorReadAll(int fd, size_t* size);

/// Writes all of `bytes` at `offset` of `fd`, or dies naming `what`.
void FloorWriteAll(int fd, const char* bytes, size_t size, off_t offset, const char* what);

/// The change that sets `key` of `section` to `value` in `text`, as the
/// tool makes it where the section exists and holds no comment: a key line
/// keeps its "key=" and takes the value; a new line "key=value" with the
/// file's first line ending follows the section's last non-blank line. Dies
/// when the section is missing: the benchmark's file always has it.
struct FloorEdit FloorPlanEdit(const char* text, size_t size, const char* section,
                               const char* key, const char* value);

/// `text` with `edit` applied, in a buffer of malloc's; its size in `*size`.
char* FloorApply(const char* text, size_t* size, const struct FloorEdit* edit);

/// argv as the floors take it: PATH SECTION KEY VALUE [KEY VALUE ...]; on a
/// usage error prints the usage and exits 2.
void FloorCheckUsage(int argc, char** argv);

/// The folder of `path` opened O_DIRECTORY, and in `*name` its last
/// component.
int FloorOpenFolder(const char* path, const char** name);
