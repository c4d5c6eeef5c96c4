// A test's script for the system calls of the write path (system_calls.h):
// while alive it records every call in order, fails the ones named at the
// occurrence named, and runs code at the instant of others. The system's
// own functions are back in the table when it goes.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/posix/files/system_calls.h"

class SystemCallScript {
 public:
  SystemCallScript() {
    SetSystemCallHook([this](SystemCall call, int occurrence) {
      calls_.push_back(call);
      const auto at = actions_.find({call, occurrence});
      return at == actions_.end() ? 0 : at->second();
    });
  }
  ~SystemCallScript() {
    SetSystemCallHook(nullptr);
    SystemCalls() = SystemCallsOfTheSystem();
  }
  SystemCallScript(const SystemCallScript&) = delete;
  SystemCallScript& operator=(const SystemCallScript&) = delete;

  /// The `occurrence`th call of `call` fails with `error` instead of being made.
  void Fail(SystemCall call, int occurrence, int error) {
    actions_[{call, occurrence}] = [error] { return error; };
  }
  /// Runs `action` just before the `occurrence`th call of `call` is made.
  void At(SystemCall call, int occurrence, std::function<void()> action) {
    actions_[{call, occurrence}] = [action = std::move(action)] {
      action();
      return 0;
    };
  }

  /// The calls made so far, in order.
  const std::vector<SystemCall>& Calls() const { return calls_; }
  int Count(SystemCall call) const {
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
  }

 private:
  std::vector<SystemCall> calls_;
  std::map<std::pair<SystemCall, int>, std::function<int()>> actions_;
};
