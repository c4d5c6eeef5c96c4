#include "tests/bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "ini/ini_text.h"
#include "profile/plotter_profile.h"
#include "platform/win32_api.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kPeakRssFlag[] = "--peak-rss-child=";

[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

/// The scratch Wine prefix, removed at exit.
const ScratchDir& Scratch() {
  static const ScratchDir scratch;
  return scratch;
}

/// Settings sections of a long-used file, one line at a time.
class Filler {
 public:
  std::string Next() {
    static const char* const kKeys[] = {
        "Name", "Drawing", "Material", "Speed", "Force", "Passes",
        "Origin X", "Origin Y", "Last Run", "Operator", "Notes", "Pens"};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789 ,.-_\\:";
    if (left_ == 0) {
      left_ = 3 + Random(10);
      key_ = 0;
      return "[Job " + std::to_string(++section_) + "]\r\n";
    }
    --left_;
    std::string line = std::string(kKeys[key_++]) + "=";
    for (unsigned n = 1 + Random(60); n > 0; --n) line += kChars[Random(sizeof kChars - 1)];
    return line + "\r\n";
  }
  void StartSection() { left_ = 0; }

 private:
  unsigned Random(unsigned below) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % below;
  }
  std::uint32_t state_ = 1;
  unsigned left_ = 0, key_ = 0, section_ = 0;
};

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}

}  // namespace

void WriteKeltoIni(const std::string& path, std::size_t size) {
  std::string plotter = "[Plotter Settings]\r\n";
  for (std::size_t i = 0; i < kVelorim415Profile.entries.size(); i += 2) {
    plotter += std::string(kVelorim415Profile.entries[i].key) + "=old\r\n";
  }
  if (size < 1024) throw std::invalid_argument("a kelto.ini of 1 KiB at least");
  std::ofstream out(path, std::ios::binary);
  std::size_t written = 0;
  const auto put = [&](const std::string& text) {
    out << text;
    written += text.size();
  };
  Filler filler;
  for (std::string line = filler.Next(); written + line.size() <= (size - plotter.size()) / 2;
       line = filler.Next()) {
    put(line);
  }
  put(plotter);
  filler.StartSection();
  // Leaves 4 bytes at least for the closing comment that makes up the size.
  for (std::string line = filler.Next(); written + line.size() + 4 <= size;
       line = filler.Next()) {
    put(line);
  }
  put("; " + std::string(size - written - 4, '-') + "\r\n");
  if (!out.flush()) Fail("writing " + path);
}

BenchFile::BenchFile(std::size_t size)
    : size(size),
      folder(Scratch().Native("kelto-" + std::to_string(size))),
      dos(Scratch().Dos("kelto-" + std::to_string(size) + "\\kelto.ini")),
      native(folder + "/kelto.ini"),
      original(folder + "/original.ini") {
  fs::create_directories(folder);
  WriteKeltoIni(original, size);
  Restore();
}

BenchFile::~BenchFile() {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void BenchFile::Restore() const {
  const std::string fresh = native + ".restore";
  fs::copy_file(original, fresh, fs::copy_options::overwrite_existing);
  if (rename(fresh.c_str(), native.c_str()) != 0) Fail("rename " + fresh);
  Settle();
}

void BenchFile::Settle() const {
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) Fail("syncfs " + native);
  close(fd);
}

bool BenchFile::HoldsTheWrites() const {
  std::string expected = ReadFileBytes(original);
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    expected = SetProfileString(expected, kVelorim415Profile.section, entry.key, entry.value);
  }
  return ReadFileBytes(native) == expected;
}

void Write21(const std::string& dosPath) {
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    if (!WritePrivateProfileStringA(kVelorim415Profile.section, entry.key,
                                    entry.value, dosPath.c_str())) {
      throw std::runtime_error("write refused: " + std::string(entry.key));
    }
  }
}

void CopyReplace(const std::string& nativePath) {
  const int in = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st = {};
  if (in < 0 || fstat(in, &st) != 0) Fail("open " + nativePath);
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::unique_ptr<char[]> bytes(new char[size]);  // not zeroed: no extra pass
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = read(in, bytes.get() + done, size - done);
    if (got <= 0) Fail("read " + nativePath);
    done += static_cast<std::size_t>(got);
  }
  close(in);
  std::string temp = nativePath + ".XXXXXX";
  const int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) Fail("mkostemp " + temp);
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = write(out, bytes.get() + done, size - done);
    if (put <= 0) Fail("write " + temp);
    done += static_cast<std::size_t>(put);
  }
  if (fdatasync(out) != 0 || close(out) != 0 || rename(temp.c_str(), nativePath.c_str()) != 0) {
    Fail("replace " + nativePath);
  }
  const std::string folder = nativePath.substr(0, nativePath.rfind('/') + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) Fail("sync " + folder);
  close(dir);
}

long PeakRssGrowth(std::size_t size) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) Fail("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string flag = kPeakRssFlag + std::to_string(size);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, flag.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string output;
  char chunk[256];
  for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;) output.append(chunk, got);
  close(pipeFds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || output.empty()) {
    throw std::runtime_error("peak memory probe failed for " + std::to_string(size) + " bytes");
  }
  return std::stol(output);
}

std::optional<int> RunPeakRssChild(int argc, char** argv) {
  const std::string flag = kPeakRssFlag;
  if (argc != 2 || std::string(argv[1]).rfind(flag, 0) != 0) return std::nullopt;
  try {
    const BenchFile file(std::stoul(std::string(argv[1]).substr(flag.size())));
    const BenchFile warmUp(1024);
    Write21(warmUp.dos);
    const long before = StatusKiB("VmRSS:");
    Write21(file.dos);
    const long peak = StatusKiB("VmHWM:");
    std::printf("%ld\n", (peak - before) * 1024);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
