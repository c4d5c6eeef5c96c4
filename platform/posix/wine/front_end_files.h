// What the front-ends' own files say of where their prefixes lie: Steam's
// list of libraries and Lutris' game configurations. Pure: the texts are
// given, no file is looked at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The library folders listed in Steam's steamapps/libraryfolders.vdf
/// (KeyValues text), in their order: each "path" of an entry of
/// "libraryfolders", or, in the older layout, each numbered entry's value.
/// Escapes (\\, \") are undone; a path that is not absolute is left out.
/// Nothing for text of another shape.
std::vector<std::string> SteamLibraryFolders(std::string_view vdf);

/// The prefix a Lutris game configuration (games/<game>.yml) names under
/// its top-level "game:" mapping as "prefix:", unquoted (' or "), a leading
/// "~/" taken as the home directory `home`; none when it names none or a
/// path that is not absolute.
std::optional<std::string> LutrisGamePrefix(std::string_view yml, const std::string& home);
