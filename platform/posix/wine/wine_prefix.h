// The Wine prefix the POSIX stand-ins work in: where it is, and whether
// Wine would work in it.
#pragma once

#include <string>

/// The Wine prefix as Wine chooses it: $WINEPREFIX when set, even empty;
/// otherwise the .wine folder of the home directory, which is $HOME when set
/// and else the user database's home of the real user. Stores in `problem`,
/// when not null, why Wine would refuse that choice (a relative path, no
/// home), or clears it.
std::string ChosenWinePrefix(std::string* problem = nullptr);

/// Makes `prefix` the prefix of this run: the one every stand-in maps
/// Windows paths into and keeps its journals in. The entry names it before
/// the run's first call and again before each prefix of a run over several;
/// never during a call. The environment is left as it is.
void UseWinePrefix(const std::string& prefix);

/// The prefix of this run: the last one UseWinePrefix named, and until it
/// names one, ChosenWinePrefix() (so a test may steer it by WINEPREFIX).
std::string WinePrefix();

/// The home directory as Wine finds it: $HOME when set, else the user
/// database's home of the real user; `problem` as for WinePrefix.
std::string HomeDirectory(std::string* problem = nullptr);

/// Why the prefix cannot be worked in, in one line that says how to make
/// one (wineboot or `prefixMaker`), or whose it is, or empty: it must exist,
/// be a folder owned by the user running this process (Wine refuses any
/// other, root included) and hold drive_c or dosdevices.
std::string CheckWinePrefix(const std::string& prefix, const char* prefixMaker);

/// Why a run must not go on as root through sudo, or empty: with SUDO_USER
/// naming a user other than root, root's rights and no WINEPREFIX (or one
/// that does not count, as for a search of the home, `searchesHome`), the
/// prefix Wine would take is root's, never the one that `application` of
/// the user who typed sudo reads. Says how to run it instead, as `program`.
std::string SudoRefusal(const char* program, const char* application, bool searchesHome = false);

/// `path` as a user reads it: doubled slashes made single, and
/// "<prefix>/dosdevices/c:" as "<prefix>/drive_c" when that is where the
/// link leads. For messages only; the path used stays the one given.
std::string PlainUnixPath(const std::string& path);
