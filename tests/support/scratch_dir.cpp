#include "tests/support/scratch_dir.h"

#include <filesystem>
#include <stdexcept>

#include "platform/win32_api.h"
#include "tests/support/file_bytes.h"

#ifndef _WIN32
#include <cstdlib>

#include "platform/posix/wine/dos_path.h"
#include "ini/ini_text.h"
#endif

namespace fs = std::filesystem;

#ifdef _WIN32

ScratchDir::ScratchDir() {
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  static unsigned counter = 0;
  for (;;) {
    dos_ = std::string(temp) + "plotter-test-" +
           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    if (CreateDirectoryA(dos_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no temp dir");
  }
  root_ = native_ = dos_;
}

std::string ReadProfileValue(const std::string& section, const std::string& key,
                             const std::string& path) {
  char value[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "(missing)", value,
                           sizeof value, path.c_str());
  return value;
}

#else

namespace {

// One setting moves every scratch folder, so that the same tests run on
// whichever file system it points into.
fs::path ScratchRoot() {
  const char* root = std::getenv("PLOTTER_TEST_SCRATCH");
  return root && *root ? fs::path(root) : fs::temp_directory_path();
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = (ScratchRoot() / "plotter-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temp dir");
  root_ = pattern;
  native_ = root_ + "/drive_c/scratch";
  dos_ = "C:\\scratch";
  fs::create_directories(native_);
  setenv("WINEPREFIX", root_.c_str(), 1);
  // The user's journal folder too, so that no test writes into the home.
  fs::create_directories(root_ + "/state/plotter-setup");
  fs::permissions(root_ + "/state", fs::perms::owner_all);
  fs::permissions(root_ + "/state/plotter-setup", fs::perms::owner_all);
  setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
}

// Windows reads values trimmed of blanks.
std::string ReadProfileValue(const std::string& section, const std::string& key,
                             const std::string& path) {
  const std::string file = ReadFileBytes(ToUnixPath(path));
  const auto value = FindProfileString(file, section, key);
  if (!value) return "(missing)";
  const auto first = value->find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return value->substr(first, value->find_last_not_of(" \t") - first + 1);
}

#endif

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ScratchDir::Dos(const std::string& name) const {
  return name.empty() ? dos_ : dos_ + "\\" + name;
}

std::string ScratchDir::Native(const std::string& name) const {
  return name.empty() ? native_ : (fs::path(native_) / name).string();
}

void ScratchDir::WriteFile(const std::string& name, const std::string& bytes) const {
  WriteFileBytes(Native(name), bytes);
}

std::string ScratchDir::ReadFile(const std::string& name) const {
  return ReadFileBytes(Native(name));
}

std::set<std::string> ScratchDir::Entries() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(native_)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void ScratchDir::MakeDirectory(const std::string& name) const {
  fs::create_directories(Native(name));
}
