// A second writer of one profile file, as the plotter application is one:
// it writes COUNT values into SECTION of FILE through
// WritePrivateProfileStringA, one call each, with no lock, as fast as the
// profile service lets it, and stops early once STOP exists.
//   rival_writer.exe FILE SECTION COUNT STOP
// It prints "started" once its first write has returned, so that a test
// can start the other writer while it runs, and at the end "wrote N".
// Exit status: 0 every call succeeded, 1 one failed (its number and the
// error on stderr), 2 a usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::atoi(argv[3]) < 1) {
    std::fprintf(stderr, "usage: rival_writer.exe FILE SECTION COUNT STOP\n");
    return 2;
  }
  const char* file = argv[1];
  const char* section = argv[2];
  const int count = std::atoi(argv[3]);
  const char* stop = argv[4];
  int written = 0;
  while (written < count && !(written > 0 && Exists(stop))) {
    // A handful of keys, each rewritten in turn: the file stays small, and
    // every call still changes it.
    const std::string key = "Value" + std::to_string(written % 8);
    const std::string value = std::to_string(written);
    if (!WritePrivateProfileStringA(section, key.c_str(), value.c_str(), file)) {
      std::fprintf(stderr, "rival_writer: write %d failed, error %lu\n", written + 1,
                   GetLastError());
      return 1;
    }
    if (++written == 1) {
      std::printf("started\n");
      std::fflush(stdout);
    }
  }
  std::printf("wrote %d\n", written);
  return 0;
}
