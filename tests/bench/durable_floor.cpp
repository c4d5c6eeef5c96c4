// The floor for what a run of the tool promises: the least a program can do
// to make the same 21 changes to kelto.ini with each change, bytes and name,
// on stable storage before the next begins. It reads the file once and edits
// the text in its one buffer; each change is a new file beside it, written
// whole, data-synced, renamed over kelto.ini, and the folder synced. It
// carries no owner, mode, ACL or attribute, takes no lock and asks nothing:
// whatever the tool spends beyond this is the price of those.
// Usage: durable_floor path/to/kelto.ini
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ini/ini_text.h"
#include "tests/support/expected_profile.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "durable_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

/// The file's bytes, in a string with room for the 21 changes to grow it
/// in place.
std::string Read(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) Die("open " + path);
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size) + (1 << 12));
  text.resize(static_cast<std::size_t>(info.st_size));
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t got = read(fd, text.data() + done, text.size() - done);
    if (got <= 0) Die("read " + path);
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  return text;
}

void WriteAll(int fd, const std::string& bytes, const std::string& what) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) Die("write " + what);
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: durable_floor path/to/kelto.ini\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Die("open " + folder);

  std::string text = Read(path);
  for (const ExpectedSetting& setting : kExpectedProfile) {
    const ProfileEdit edit = PlanProfileEdit(text, kExpectedSection, setting.key, setting.value);
    text.replace(edit.at, edit.removed, edit.inserted);
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) Die("mkostemp " + temp);
    WriteAll(fd, text, temp);
    if (fdatasync(fd) != 0) Die("fdatasync " + temp);
    if (close(fd) != 0) Die("close " + temp);
    if (rename(temp.c_str(), path.c_str()) != 0) Die("rename " + temp);
    if (fsync(dir) != 0) Die("fsync " + folder);
  }
  return 0;
}
