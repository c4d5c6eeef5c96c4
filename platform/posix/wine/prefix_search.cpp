// Implements prefix_search.h.
#include "platform/posix/wine/prefix_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

#include "platform/posix/wine/front_end_files.h"

std::vector<PrefixPlace> UsualPrefixPlaces(const std::string& home,
                                           const std::string& dataHome) {
  const std::string data =
      !dataHome.empty() && dataHome[0] == '/' ? dataHome : home + "/.local/share";
  const std::string flatpak = home + "/.var/app/";
  return {
      {"Wine", home + "/.wine", false, ""},
      // winetricks: one prefix per application under $XDG_DATA_HOME/wineprefixes.
      {"winetricks", data + "/wineprefixes", true, ""},
      // Bottles: each bottle is a prefix, in its data folder or its Flatpak's.
      {"Bottles", data + "/bottles/bottles", true, ""},
      {"Bottles", flatpak + "com.usebottles.bottles/data/bottles/bottles", true, ""},
      // Lutris: a Wine game's prefix is its folder under ~/Games by default.
      {"Lutris", home + "/Games", true, ""},
      {"PlayOnLinux", home + "/.PlayOnLinux/wineprefix", true, ""},
      // Steam's Proton: compatdata/<app id>/pfx, native or in its Flatpak;
      // ~/.steam/steam is a link to the native folder on most systems.
      {"Steam", home + "/.local/share/Steam/steamapps/compatdata", true, "pfx"},
      {"Steam", home + "/.steam/steam/steamapps/compatdata", true, "pfx"},
      {"Steam", flatpak + "com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata", true,
       "pfx"},
  };
}

namespace {

/// Whether `error`, from looking up a name, means only that it is not there.
bool Absent(int error) { return error == ENOENT || error == ENOTDIR; }

/// Why `path` cannot be looked into, after `error`.
std::string Unreadable(const std::string& path, int error) {
  return "cannot look into '" + path + "': " + std::strerror(error);
}

/// Whether `folder` is laid out as a Wine prefix; `problem` set when it
/// exists but cannot be told.
bool LooksLikePrefix(const std::string& folder, std::string* problem) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    if (!Absent(errno)) *problem = Unreadable(folder, errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) return false;
  for (const char* inside : {"/drive_c", "/dosdevices"}) {
    if (lstat((folder + inside).c_str(), &info) == 0) return true;
    if (!Absent(errno)) {
      *problem = Unreadable(folder, errno);
      return false;
    }
  }
  return false;
}

/// The names in `folder` but the hidden ones, in byte order; `problem` set
/// when it exists but cannot be read.
std::vector<std::string> SubfolderNames(const std::string& folder, std::string* problem) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) {
    if (!Absent(errno)) *problem = Unreadable(folder, errno);
    return names;
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
  return real ? real.get() : path;
}

/// The whole of the file `path`, or none when it cannot be read.
std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Each place a Lutris game configuration in `folders` names.
std::vector<PrefixPlace> LutrisPlaces(const std::vector<std::string>& folders,
                                      const std::string& home) {
  std::vector<PrefixPlace> places;
  for (const std::string& folder : folders) {
    std::string ignored;
    for (const std::string& name : SubfolderNames(folder, &ignored)) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".yml") != 0) continue;
      const std::optional<std::string> text = FileText(folder + "/" + name);
      if (!text) continue;
      if (const std::optional<std::string> prefix = LutrisGamePrefix(*text, home)) {
        places.push_back({"Lutris", *prefix, false, ""});
      }
    }
  }
  return places;
}

/// Each Steam library's compatdata that a libraryfolders.vdf of `roots` lists.
std::vector<PrefixPlace> SteamLibraryPlaces(const std::vector<std::string>& roots) {
  std::vector<PrefixPlace> places;
  for (const std::string& root : roots) {
    for (const char* list : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
      const std::optional<std::string> text = FileText(root + list);
      if (!text) continue;
      for (const std::string& library : SteamLibraryFolders(*text)) {
        places.push_back({"Steam", library + "/steamapps/compatdata", true, "pfx"});
      }
    }
  }
  return places;
}

}  // namespace

std::vector<PrefixPlace> PrefixPlaces(const std::string& home, const std::string& dataHome) {
  const std::string data =
      !dataHome.empty() && dataHome[0] == '/' ? dataHome : home + "/.local/share";
  const std::string lutrisFlatpak = home + "/.var/app/net.lutris.Lutris";
  std::vector<PrefixPlace> places;
  for (PrefixPlace& place : UsualPrefixPlaces(home, dataHome)) {
    const bool lutris = std::strcmp(place.frontEnd, "Lutris") == 0;
    places.push_back(std::move(place));
    if (!lutris) continue;
    for (PrefixPlace& named : LutrisPlaces({home + "/.config/lutris/games", data + "/lutris/games",
                                            lutrisFlatpak + "/config/lutris/games",
                                            lutrisFlatpak + "/data/lutris/games"},
                                           home)) {
      places.push_back(std::move(named));
    }
  }
  const std::string flatpak = home + "/.var/app/com.valvesoftware.Steam";
  for (PrefixPlace& library : SteamLibraryPlaces(
           {home + "/.local/share/Steam", home + "/.steam/steam", flatpak + "/.local/share/Steam"})) {
    places.push_back(std::move(library));
  }
  return places;
}

std::vector<FoundPrefix> FindWinePrefixes(const std::vector<PrefixPlace>& places) {
  std::vector<FoundPrefix> found;
  std::set<std::string> seen;
  const auto consider = [&](const std::string& candidate) {
    std::string problem;
    if (LooksLikePrefix(candidate, &problem) || !problem.empty()) {
      if (seen.insert(RealPath(candidate)).second) found.push_back({candidate, problem});
    }
  };
  for (const PrefixPlace& place : places) {
    if (!place.eachSubfolder) {
      consider(place.folder);
      continue;
    }
    std::string problem;
    for (const std::string& name : SubfolderNames(place.folder, &problem)) {
      consider(place.folder + "/" + name + (place.below.empty() ? "" : "/" + place.below));
    }
    if (!problem.empty() && seen.insert(RealPath(place.folder)).second) {
      found.push_back({place.folder, problem});
    }
  }
  return found;
}
