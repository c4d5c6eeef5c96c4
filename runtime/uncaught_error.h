// The run-time library's default handling of an error that nothing catches.
#pragma once

#include <cstdint>
#include <string>

/// Runs `body` and returns its exit code. An error escaping it is first
/// offered to the system (see system_error_filter.h), then shown in the
/// "Application Error" box, and the exit code becomes 1.
int RunWithDefaultErrorHandling(int (*body)());

/// The error box's text: class, module file name, the raising address as an
/// offset into that module, and the message with a closing full stop.
std::string FormatErrorBoxText(const std::string& className,
                               const std::string& moduleName,
                               std::uint32_t offset,
                               const std::string& message);
