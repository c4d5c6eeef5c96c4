// OS-independent: everything here goes through platform/win32_api.h.
#include "runtime/ini_file.h"

#include <exception>

#include "runtime/exception.h"
#include "platform/failure_cause.h"
#include "platform/win32_api.h"

namespace {

// Not inlined, so that its return address lies in the code that raises.
// Called right after the failed call, so that the cause it takes is that
// call's.
[[noreturn]] __attribute__((noinline)) void RaiseWriteError(
    const std::string& fileName) {
  throw EIniFileException("Unable to write to " + fileName,
                          __builtin_return_address(0), TakeFailureCause());
}

}  // namespace

TIniFile::TIniFile(std::string fileName)
    : fileName_(std::move(fileName)),
      uncaughtAtCreation_(std::uncaught_exceptions()) {}

// Where a failed commit counts (kProfileCommitFailureFails), it raises as a
// failed write does; the destructor is declared to let it.
// NOLINTNEXTLINE(bugprone-exception-escape)
TIniFile::~TIniFile() noexcept(!kProfileCommitFailureFails) {
  if (std::uncaught_exceptions() > uncaughtAtCreation_) return;
  if (!WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName_.c_str()) &&
      kProfileCommitFailureFails) {
    RaiseWriteError(fileName_);
  }
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                  fileName_.c_str())) {
    RaiseWriteError(fileName_);
  }
}
