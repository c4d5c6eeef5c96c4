// The run-time library's error classes: an error carries its message, the
// name of its class and the code address at which it was raised, and, where
// the platform gave one, the cause of the failed call that raised it.
#pragma once

#include <string>
#include <utility>

#include "platform/failure_cause.h"

class Exception {
 public:
  Exception(std::string message, const void* raiseAddress, FailureCause cause = {})
      : message_(std::move(message)), raiseAddress_(raiseAddress), cause_(std::move(cause)) {}
  virtual ~Exception() = default;

  virtual const char* ClassName() const { return "Exception"; }
  const std::string& Message() const { return message_; }
  const void* RaiseAddress() const { return raiseAddress_; }
  /// Why the platform refused the call, in the user's words; none on Windows.
  const FailureCause& Cause() const { return cause_; }

 private:
  std::string message_;
  const void* raiseAddress_;
  FailureCause cause_;
};

class EIniFileException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EIniFileException"; }
};
