// An environment variable set (or unset) for one test, put back after it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

/// Sets the environment variable `name` to `value`, or unsets it for
/// nullopt, for its lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedVariable() {
    if (name_) old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_);
  }
  ScopedVariable(ScopedVariable&& other) noexcept
      : name_(other.name_), old_(std::move(other.old_)) {
    other.name_ = nullptr;
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};
