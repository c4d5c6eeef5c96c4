// The run-time library's profile-file class over WritePrivateProfileStringA.
#pragma once

#include <string>

#include "platform/win32_api.h"

class TIniFile {
 public:
  /// Records the path; the file is not touched.
  explicit TIniFile(std::string fileName);
  /// Releasing asks the platform to flush its copy of the file. Where the
  /// platform says a failed flush matters (kProfileCommitFailureFails), it
  /// raises EIniFileException as a refused write does; elsewhere the result
  /// is ignored. An error unwinding through the owner skips this, so a
  /// failed run leaves the file exactly as its last successful write left it.
  ~TIniFile() noexcept(!kProfileCommitFailureFails);  // NOLINT(bugprone-exception-escape)
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  /// Raises EIniFileException "Unable to write to <path>" when the platform
  /// refuses the write.
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value);

 private:
  std::string fileName_;
  int uncaughtAtCreation_;
};
