// OS-independent: everything here goes through platform/win32_api.h and
// platform/system_error_filter.h.
#include "runtime/uncaught_error.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "runtime/exception.h"
#include "runtime/paths.h"
#include "platform/system_error_filter.h"
#include "platform/win32_api.h"

namespace {

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? readable.get() : name;
}

struct UncaughtError {
  std::string className;
  std::string message;
  const void* raiseAddress;
};

/// Called from inside a catch block: describes the error being handled.
/// Errors of other kinds have no raising address of their own; they are
/// placed at `fallbackAddress`.
UncaughtError DescribeCurrentError(const void* fallbackAddress) {
  try {
    throw;
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message(), e.RaiseAddress()};
  } catch (const std::exception& e) {
    return {Demangle(typeid(e).name()), e.what(), fallbackAddress};
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return {type ? Demangle(type->name()) : "unknown", "", fallbackAddress};
  }
}

int ReportUncaughtError(const UncaughtError& error) {
  OfferToSystemErrorFilter(error.raiseAddress);

  std::string moduleName;
  auto offset = reinterpret_cast<std::uintptr_t>(error.raiseAddress);
  HMODULE module = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(error.raiseAddress), &module)) {
    char fileName[1024] = {};
    if (GetModuleFileNameA(module, fileName, sizeof fileName) != 0) {
      moduleName = ExtractFileName(fileName);
    }
    offset -= reinterpret_cast<std::uintptr_t>(module);
  }

  const std::string text =
      FormatErrorBoxText(error.className, moduleName,
                         static_cast<std::uint32_t>(offset), error.message);
  MessageBoxA(nullptr, text.c_str(), "Application Error",
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
  return 1;
}

}  // namespace

std::string FormatErrorBoxText(const std::string& className,
                               const std::string& moduleName,
                               std::uint32_t offset,
                               const std::string& message) {
  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(offset));
  const bool needsStop = !message.empty() && message.back() != '.';
  return "Exception " + className + " in module " + moduleName + " at " +
         address + ".\r\n" + message + (needsStop ? "." : "") + "\r\n";
}

int RunWithDefaultErrorHandling(int (*body)()) {
  try {
    return body();
  } catch (...) {
    // An error without a raising address of its own is placed at the body
    // it escaped from, which lies in the executable. (This function's own
    // return address may not: a caller that tail-calls it returns straight
    // into the C library.)
    return ReportUncaughtError(
        DescribeCurrentError(reinterpret_cast<const void*>(body)));
  }
}
