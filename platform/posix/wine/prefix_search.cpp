// Implements prefix_search.h.
#include "platform/posix/wine/prefix_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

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

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LooksLikePrefix(const std::string& folder) {
  struct stat info;
  return IsFolder(folder) && (lstat((folder + "/drive_c").c_str(), &info) == 0 ||
                              lstat((folder + "/dosdevices").c_str(), &info) == 0);
}

std::vector<std::string> SubfolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return names;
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

}  // namespace

std::vector<std::string> FindWinePrefixes(const std::vector<PrefixPlace>& places) {
  std::vector<std::string> found;
  std::set<std::string> seen;
  const auto consider = [&](const std::string& candidate) {
    if (LooksLikePrefix(candidate) && seen.insert(RealPath(candidate)).second) {
      found.push_back(candidate);
    }
  };
  for (const PrefixPlace& place : places) {
    if (!place.eachSubfolder) {
      consider(place.folder);
      continue;
    }
    for (const std::string& name : SubfolderNames(place.folder)) {
      consider(place.folder + "/" + name + (place.below.empty() ? "" : "/" + place.below));
    }
  }
  return found;
}
