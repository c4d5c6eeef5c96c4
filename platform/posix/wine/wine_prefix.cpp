// Implements wine_prefix.h as Wine chooses and checks its prefix.
#include "platform/posix/wine/wine_prefix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

/// Whether `path` exists; false with errno set otherwise.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string WinePrefix(std::string* problem) {
  std::string ignored;
  std::string& why = problem ? *problem : ignored;
  why.clear();
  if (const char* prefix = std::getenv("WINEPREFIX")) {
    if (!IsAbsolute(prefix)) {
      why = "invalid WINEPREFIX '" + std::string(prefix) + "': not an absolute path";
    }
    return prefix;
  }
  std::string home;
  if (const char* fromEnvironment = std::getenv("HOME")) {
    home = fromEnvironment;
    if (!IsAbsolute(home)) why = "invalid HOME '" + home + "': not an absolute path";
  } else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
    home = user->pw_dir;
    if (!IsAbsolute(home)) {
      why = "the home directory '" + home + "' of the user database is not an absolute path";
    }
  } else {
    why = "no HOME, and user " + std::to_string(getuid()) +
          " has no home directory in the user database";
  }
  return home + "/.wine";
}

std::string CheckWinePrefix(const std::string& prefix, const char* prefixMaker) {
  const auto howToCreate = [&](const std::string& where, const std::string& folder) {
    return "; create one" + where + " with 'WINEPREFIX=" + folder + " wineboot', or by running " +
           prefixMaker + " once under Wine with that WINEPREFIX";
  };
  struct stat info;
  if (stat(prefix.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return "no Wine prefix at '" + prefix + "': it does not exist" + howToCreate("", prefix);
    }
    return "cannot use the Wine prefix '" + prefix + "': " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "no Wine prefix at '" + prefix + "': it is not a folder" +
           howToCreate(" elsewhere", "<folder>");
  }
  if (info.st_uid != getuid()) return "'" + prefix + "' is not owned by you";
  if (!Exists(prefix + "/drive_c") && !Exists(prefix + "/dosdevices")) {
    if (errno != ENOENT) {
      return "cannot use the Wine prefix '" + prefix + "': " + std::strerror(errno);
    }
    return "no Wine prefix at '" + prefix + "': it holds neither drive_c nor dosdevices" +
           howToCreate("", prefix);
  }
  return {};
}

