// Implements dos_path.h: Wine's mapping of Windows paths, for the stand-ins
// that reach files.
#include "platform/posix/wine/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "platform/posix/wine/wine_prefix.h"

DosPath SplitDosPath(const std::string& path) {
  DosPath result;
  std::string::size_type start = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(path[0]))) {
    result.drive =
        static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    start = 2;
  }
  std::string component;
  for (auto i = start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (!component.empty()) result.components.push_back(component);
      component.clear();
    } else {
      component += path[i];
    }
  }
  result.trailingSeparator =
      path.size() > start && (path.back() == '\\' || path.back() == '/');
  return result;
}

std::string ProfileFilePath(const std::string& path) {
  const bool bare = !path.empty() && SplitDosPath(path).drive == 0 &&
                    path.find_first_of("\\/") == std::string::npos;
  return bare ? std::string(kWindowsDirectory) + "\\" + path : path;
}

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

/// The entry of `directory` named `name`, matched exactly if it exists,
/// else without regard to case; empty when neither exists. Of several
/// entries that differ only in case, the first in byte order is taken, so
/// that the answer does not depend on the order a file system lists them in.
std::string FindEntry(const std::string& directory, const std::string& name) {
  if (name == "." || name == ".." || Exists(directory + "/" + name)) {
    return name;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()),
                                          closedir);
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = readdir(dir.get())) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 &&
        (found.empty() || found.compare(entry->d_name) > 0)) {
      found = entry->d_name;
    }
  }
  return found;
}

/// Whether the first components of `dos` name the system directory,
/// C:\windows\system32.
bool InSystemDirectory(const DosPath& dos) {
  return dos.drive == 'c' && dos.components.size() >= 2 &&
         strcasecmp(dos.components[0].c_str(), "windows") == 0 &&
         strcasecmp(dos.components[1].c_str(), "system32") == 0;
}

}  // namespace

std::string ToUnixPath(const std::string& path) {
  DosPath dos = SplitDosPath(path);
  std::string unix = ".";  // a path without a drive stays relative
  if (dos.drive != 0) {
    unix = WinePrefix() + "/dosdevices/" + dos.drive + ":";
    if (dos.drive == 'c' && !Exists(unix)) unix = WinePrefix() + "/drive_c";
    // A 64-bit prefix keeps a 32-bit program's system directory in
    // syswow64, and Wine redirects system32 there for such programs.
    if (InSystemDirectory(dos)) {
      const std::string windows = FindEntry(unix, "windows");
      if (!windows.empty() && Exists(unix + "/" + windows + "/syswow64")) {
        dos.components[1] = "syswow64";
      }
    }
  }
  bool found = true;  // once a component is missing, the rest are too
  for (const std::string& component : dos.components) {
    const std::string entry = found ? FindEntry(unix, component) : "";
    found = !entry.empty();
    unix += "/" + (found ? entry : component);
  }
  if (dos.trailingSeparator) unix += "/";
  return unix;
}
