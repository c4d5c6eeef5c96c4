// Implements dos_path.h: Wine's mapping of Windows paths, for the stand-ins
// that reach files.
#include "platform/posix/wine/dos_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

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

/// An entry of a folder, and whether it is a folder itself.
struct Entry {
  std::string name;  // empty when there is none
  bool folder = false;
  bool mayBeLink = true;  // false once it is known to be no symbolic link
};

/// The entry of `directory` named `name`, matched exactly if it exists,
/// else without regard to case; none when neither exists. Of several
/// entries that differ only in case, the first in byte order is taken, so
/// that the answer does not depend on the order a file system lists them in.
Entry FindEntry(const std::string& directory, const std::string& name) {
  if (name == "." || name == "..") return {name, true};
  struct stat info;
  if (lstat((directory + "/" + name).c_str(), &info) == 0) {
    return {name, S_ISDIR(info.st_mode), S_ISLNK(info.st_mode)};
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()),
                                          closedir);
  if (!dir) return {};
  Entry found;
  while (const dirent* entry = readdir(dir.get())) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0 &&
        (found.name.empty() || found.name.compare(entry->d_name) > 0)) {
      found = {entry->d_name, entry->d_type == DT_DIR,
               entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN};
    }
  }
  return found;
}

/// What this process has found so far: the Unix root of each drive, by
/// prefix and letter, and each folder matched, by the Unix path of its
/// parent and the name asked for. A run maps the same few paths once for
/// each call, and a folder found stays where it is for the moment a run
/// lasts. Files are looked up each time, and nothing is kept of a name not
/// found: a write creates its file, and a folder missing now may be made
/// before the next call.
class Matches {
 public:
  std::string DriveRoot(const std::string& prefix, char drive) {
    const std::lock_guard<std::mutex> hold(lock_);
    const std::string key = prefix + '\0' + drive;
    auto known = drives_.find(key);
    if (known == drives_.end()) {
      std::string root = prefix + "/dosdevices/" + drive + ":";
      if (drive == 'c' && !Exists(root)) root = prefix + "/drive_c";
      known = drives_.emplace(key, root).first;
    }
    return known->second;
  }

  /// FindEntry's entry, from what was found before (a name alone) where it
  /// is a folder or, `onTheWay`, a component a path goes on from.
  Entry Find(const std::string& parent, const std::string& name, bool onTheWay) {
    const std::lock_guard<std::mutex> hold(lock_);
    const std::string key = parent + '\0' + name;
    if (const auto known = folders_.find(key); known != folders_.end()) return {known->second};
    const Entry entry = FindEntry(parent, name);
    if (!entry.name.empty() && (entry.folder || onTheWay)) folders_.emplace(key, entry.name);
    return entry;
  }

  /// Whether `parent` holds `name` exactly, remembered once it does.
  bool Holds(const std::string& parent, const std::string& name) {
    const std::lock_guard<std::mutex> hold(lock_);
    const std::string key = parent + '\0' + name;
    if (folders_.count(key) != 0) return true;
    if (!Exists(parent + "/" + name)) return false;
    folders_.emplace(key, name);
    return true;
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::string, std::string> drives_, folders_;
};

Matches& Found() {
  static Matches found;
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

std::string ToUnixPath(const std::string& path, bool* mayBeLink) {
  DosPath dos = SplitDosPath(path);
  // A path without a drive depends on the working directory: never kept.
  const bool keep = dos.drive != 0;
  std::string unix = ".";
  if (keep) {
    unix = Found().DriveRoot(WinePrefix(), dos.drive);
    // A 64-bit prefix keeps a 32-bit program's system directory in
    // syswow64, and Wine redirects system32 there for such programs.
    if (InSystemDirectory(dos)) {
      const std::string windows = Found().Find(unix, "windows", true).name;
      if (!windows.empty() && Found().Holds(unix + "/" + windows, "syswow64")) {
        dos.components[1] = "syswow64";
      }
    }
  }
  bool found = true;  // once a component is missing, the rest are too
  Entry entry{{}, true};  // a path of no components ends in a folder
  for (std::size_t i = 0; i < dos.components.size(); ++i) {
    const std::string& component = dos.components[i];
    entry = {};
    if (found && keep) {
      entry = Found().Find(unix, component, i + 1 < dos.components.size());
    } else if (found) {
      entry = FindEntry(unix, component);
    }
    found = !entry.name.empty();
    unix += "/" + (found ? entry.name : component);
  }
  if (dos.trailingSeparator) unix += "/";
  if (mayBeLink) *mayBeLink = !found || entry.mayBeLink;
  return unix;
}
