#define _GNU_SOURCE
#include "tests/bench/floor_edit.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

_Noreturn void FloorDie(const char* what) {
  fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what, strerror(errno));
  exit(1);
}

char* FloorReadAll(int fd, size_t* size) {
  struct stat info;
  if (fstat(fd, &info) != 0) FloorDie("fstat");
  *size = (size_t)info.st_size;
  // One byte more than the size: a read that fills it found the file grown.
  char* text = malloc(*size + 1);
  if (!text) FloorDie("malloc");
  size_t done = 0;
  for (ssize_t got; (got = pread(fd, text + done, *size + 1 - done, (off_t)done)) != 0;) {
    if (got < 0 && errno != EINTR) FloorDie("read");
    if (got > 0) done += (size_t)got;
    if (done > *size) {
      errno = EAGAIN;
      FloorDie("the file grew while read");
    }
  }
  if (done != *size) {
    errno = EAGAIN;
    FloorDie("the file shrank while read");
  }
  return text;
}

void FloorWriteAll(int fd, const char* bytes, size_t size, off_t offset, const char* what) {
  for (size_t done = 0; done < size;) {
    const ssize_t put = pwrite(fd, bytes + done, size - done, offset + (off_t)done);
    if (put < 0 && errno != EINTR) FloorDie(what);
    if (put > 0) done += (size_t)put;
  }
}

/// The end of the line that starts at `at`, past its line ending.
static size_t LineEnd(const char* text, size_t size, size_t at) {
  const char* newline = memchr(text + at, '\n', size - at);
  return newline ? (size_t)(newline - text) + 1 : size;
}

/// Whether the line [at, end) holds only blanks and its line ending.
static int IsBlank(const char* text, size_t at, size_t end) {
  for (; at < end; ++at) {
    if (!strchr(" \t\r\n", text[at])) return 0;
  }
  return 1;
}

static void SetInserted(struct FloorEdit* edit, const char* key, const char* value,
                        const char* eol) {
  const int n = key ? snprintf(edit->inserted, sizeof edit->inserted, "%s=%s%s", key, value, eol)
                    : snprintf(edit->inserted, sizeof edit->inserted, "%s", value);
  if (n < 0 || (size_t)n >= sizeof edit->inserted) {
    errno = ENAMETOOLONG;
    FloorDie("a setting too long for the floor");
  }
  edit->insertedSize = (size_t)n;
}

struct FloorEdit FloorPlanEdit(const char* text, size_t size, const char* section,
                               const char* key, const char* value) {
  const char* firstNewline = memchr(text, '\n', size);
  const char* eol = firstNewline && firstNewline > text && firstNewline[-1] == '\r' ? "\r\n"
                    : firstNewline                                               ? "\n"
                                                                                 : "\r\n";
  const size_t sectionSize = strlen(section), keySize = strlen(key);
  int inSection = 0;
  size_t lastKept = 0;  // where a new line goes: after the section's last non-blank line
  for (size_t at = 0; at < size;) {
    const size_t end = LineEnd(text, size, at);
    if (text[at] == '[') {
      if (inSection) break;
      inSection = end - at > sectionSize + 1 && text[at + sectionSize + 1] == ']' &&
                  strncasecmp(text + at + 1, section, sectionSize) == 0;
      lastKept = end;
    } else if (inSection) {
      if (end - at > keySize && text[at + keySize] == '=' &&
          strncasecmp(text + at, key, keySize) == 0) {
        size_t valueEnd = end;
        while (valueEnd > at + keySize + 1 && strchr("\r\n", text[valueEnd - 1])) --valueEnd;
        struct FloorEdit edit = {at + keySize + 1, valueEnd - (at + keySize + 1), "", 0};
        SetInserted(&edit, NULL, value, NULL);
        return edit;
      }
      if (!IsBlank(text, at, end)) lastKept = end;
    }
    at = end;
  }
  if (!inSection) {
    errno = ENOENT;
    FloorDie("no such section in the file");
  }
  struct FloorEdit edit = {lastKept, 0, "", 0};
  SetInserted(&edit, key, value, eol);
  return edit;
}

char* FloorApply(const char* text, size_t* size, const struct FloorEdit* edit) {
  const size_t newSize = *size - edit->removed + edit->insertedSize;
  char* result = malloc(newSize ? newSize : 1);
  if (!result) FloorDie("malloc");
  memcpy(result, text, edit->at);
  memcpy(result + edit->at, edit->inserted, edit->insertedSize);
  memcpy(result + edit->at + edit->insertedSize, text + edit->at + edit->removed,
         *size - edit->at - edit->removed);
  *size = newSize;
  return result;
}

void FloorCheckUsage(int argc, char** argv) {
  if (argc < 5 || argc % 2 == 0) {
    fprintf(stderr, "usage: %s PATH SECTION KEY VALUE [KEY VALUE ...]\n", argv[0]);
    exit(2);
  }
}

int FloorOpenFolder(const char* path, const char** name) {
  const char* slash = strrchr(path, '/');
  *name = slash ? slash + 1 : path;
  char folder[4096];
  const int n = slash ? snprintf(folder, sizeof folder, "%.*s", (int)(slash - path + 1), path)
                      : snprintf(folder, sizeof folder, ".");
  if (n < 0 || (size_t)n >= sizeof folder) {
    errno = ENAMETOOLONG;
    FloorDie(path);
  }
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) FloorDie(folder);
  return dir;
}
