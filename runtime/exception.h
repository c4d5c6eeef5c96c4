// The run-time library's error classes: an error carries its message, the
// name of its class and the code address at which it was raised.
#pragma once

#include <string>

class Exception {
 public:
  Exception(std::string message, const void* raiseAddress)
      : message_(std::move(message)), raiseAddress_(raiseAddress) {}
  virtual ~Exception() = default;

  virtual const char* ClassName() const { return "Exception"; }
  const std::string& Message() const { return message_; }
  const void* RaiseAddress() const { return raiseAddress_; }

 private:
  std::string message_;
  const void* raiseAddress_;
};

class EIniFileException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EIniFileException"; }
};
