// Implements wine_prefix.h as Wine chooses and checks its prefix.
#include "platform/posix/wine/wine_prefix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

/// The prefix the entry named. A mutex, not because a run's calls race with
/// its naming, but so that a stand-in on another thread reads a whole value.
struct NamedPrefix {
  std::mutex lock;
  std::optional<std::string> prefix;
};

NamedPrefix& Named() {
  static NamedPrefix named;
  return named;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

/// Whether `path` exists; false with errno set otherwise.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

/// The user named by `uid` in the user database, else the number.
std::string UserName(uid_t uid) {
  if (const passwd* user = getpwuid(uid); user && user->pw_name) return user->pw_name;
  return "user " + std::to_string(uid);
}

}  // namespace

std::string SudoRefusal(const char* program, const char* application, bool searchesHome) {
  const char* sudoUser = std::getenv("SUDO_USER");
  if (geteuid() != 0 || !sudoUser || !*sudoUser || std::strcmp(sudoUser, "root") == 0 ||
      (std::getenv("WINEPREFIX") && !searchesHome)) {
    return {};
  }
  const std::string user = sudoUser;
  return "run as root through sudo: " + std::string(application) + " of " + user + " reads " +
         user + "'s Wine prefix, not root's; run '" + program + "' without sudo, or 'sudo -u " +
         user + " " + program + "'";
}

std::string PlainUnixPath(const std::string& path) {
  std::string plain;
  for (const char c : path) {
    if (c != '/' || plain.empty() || plain.back() != '/') plain += c;
  }
  static const std::string kDriveLink = "/dosdevices/c:";
  const std::size_t link = plain.find(kDriveLink);
  if (link == std::string::npos) return plain;
  const std::size_t after = link + kDriveLink.size();
  if (after < plain.size() && plain[after] != '/') return plain;
  const std::string prefix = plain.substr(0, link);
  char* linked = realpath((prefix + kDriveLink).c_str(), nullptr);
  char* drive = realpath((prefix + "/drive_c").c_str(), nullptr);
  const bool same = linked && drive && std::strcmp(linked, drive) == 0;
  std::free(linked);
  std::free(drive);
  return same ? prefix + "/drive_c" + plain.substr(after) : plain;
}

std::string HomeDirectory(std::string* problem) {
  std::string ignored;
  std::string& why = problem ? *problem : ignored;
  why.clear();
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
  return home;
}

std::string ChosenWinePrefix(std::string* problem) {
  std::string ignored;
  std::string& why = problem ? *problem : ignored;
  why.clear();
  if (const char* prefix = std::getenv("WINEPREFIX")) {
    if (!IsAbsolute(prefix)) {
      why = "invalid WINEPREFIX '" + std::string(prefix) + "': not an absolute path";
    }
    return prefix;
  }
  return HomeDirectory(&why) + "/.wine";
}

void UseWinePrefix(const std::string& prefix) {
  NamedPrefix& named = Named();
  const std::lock_guard<std::mutex> hold(named.lock);
  named.prefix = prefix;
}

std::string WinePrefix() {
  NamedPrefix& named = Named();
  {
    const std::lock_guard<std::mutex> hold(named.lock);
    if (named.prefix) return *named.prefix;
  }
  return ChosenWinePrefix();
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
  if (info.st_uid != getuid()) {
    const std::string owner = UserName(info.st_uid);
    // Root through sudo -E keeps the user's WINEPREFIX: the user's own run is
    // the one wanted.
    const char* sudoUser = std::getenv("SUDO_USER");
    const bool sudoFromOwner = geteuid() == 0 && sudoUser && owner == sudoUser;
    return "'" + prefix + "' is not owned by you but by " + owner +
           ": Wine works only in a prefix of the user running it, so run this as " + owner +
           (sudoFromOwner ? ", without sudo" : "");
  }
  if (!Exists(prefix + "/drive_c") && !Exists(prefix + "/dosdevices")) {
    if (errno != ENOENT) {
      return "cannot use the Wine prefix '" + prefix + "': " + std::strerror(errno);
    }
    return "no Wine prefix at '" + prefix + "': it holds neither drive_c nor dosdevices" +
           howToCreate("", prefix);
  }
  return {};
}

