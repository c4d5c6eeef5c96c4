// A fresh directory for one test, reachable both by Windows path (for the
// code under test) and by native path (for the test's own file handling).
// On POSIX it is a Wine prefix of its own, WINEPREFIX pointing at it, with
// the directory itself as C:\scratch, and XDG_STATE_HOME at its state/
// folder, which holds the user's journal folder, plotter-setup; the prefix is made in the folder
// $PLOTTER_TEST_SCRATCH when that is set, else in the temporary folder.
#pragma once

#include <set>
#include <string>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  /// The Windows path of `name` inside the directory ("" for the directory).
  std::string Dos(const std::string& name = "") const;
  /// The native path of the same entry.
  std::string Native(const std::string& name = "") const;

  /// Makes `name` hold exactly `bytes`.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  /// The bytes of `name`, read as ReadFileBytes reads them: "" when it is
  /// no regular file.
  std::string ReadFile(const std::string& name) const;
  void MakeDirectory(const std::string& name) const;
  /// The names the directory holds, so a test can tell what was left in it.
  std::set<std::string> Entries() const;

 private:
  std::string root_;    // what is removed at the end
  std::string native_;  // the directory itself
  std::string dos_;
};

/// The value `key` of `section` holds in the profile file at Windows path
/// `path` as the platform reads it, or "(missing)".
std::string ReadProfileValue(const std::string& section, const std::string& key,
                             const std::string& path);
