// Where Wine prefixes usually lie: Wine's own default and the folders the
// common front-ends keep theirs in, each as its public documentation says.
#pragma once

#include <string>
#include <vector>

/// A folder that holds a prefix, or holds one in each of its subfolders.
struct PrefixPlace {
  const char* frontEnd;
  std::string folder;
  bool eachSubfolder;  // the prefixes are folder/*, not folder itself
  std::string below;   // under each subfolder: "pfx" for Steam's compatdata/*
};

/// The usual places, for the home directory `home` and the XDG data folder
/// `dataHome` ($XDG_DATA_HOME; empty or relative means home/.local/share).
/// Pure: no file is looked at.
std::vector<PrefixPlace> UsualPrefixPlaces(const std::string& home, const std::string& dataHome);

/// The usual places, and after them those the front-ends' own files name
/// (front_end_files.h): each Steam library that a libraryfolders.vdf of a
/// Steam folder lists, its compatdata/*/pfx; each prefix that a Lutris game
/// configuration (lutris/games/*.yml, in ~/.config, the data folder or its
/// Flatpak's) names. Reads those files only; one it cannot read names none.
std::vector<PrefixPlace> PrefixPlaces(const std::string& home, const std::string& dataHome);

/// A prefix found, or a folder that may hold one and could not be looked
/// into (`problem` says why, in one line).
struct FoundPrefix {
  std::string path;
  std::string problem;
};

/// The prefixes found in `places`, in their order and, within a place, in
/// byte order of the names: the folders that hold drive_c or dosdevices, as
/// Wine leaves a prefix. A prefix reached again through a symbolic link (as
/// ~/.steam/steam leads to Steam's folder) is listed once, first as found.
/// A place or a candidate that exists but cannot be read is listed too,
/// with its problem, rather than left out unsaid. Reads only.
std::vector<FoundPrefix> FindWinePrefixes(const std::vector<PrefixPlace>& places);
