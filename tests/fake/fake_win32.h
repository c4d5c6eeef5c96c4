// A scripted stand-in for the Win32 calls, linked instead of a platform:
// it records each call and answers from the script of the current test.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/win32_api.h"

struct FakeWin32 {
  // Script.
  std::deque<int> boxAnswers;          // MessageBoxA results, in order; 0 once empty
  std::string windowsDirectory = "C:\\WINDOWS";
  std::string systemDirectory = "C:\\WINDOWS\\system32";
  bool directoryQueriesFail = false;   // both queries fail, leaving the buffer as is
  std::map<std::string, DWORD> attributes;  // by exact path; others not found
  int failingWrite = 0;                // 1-based write that returns FALSE; 0: none
  bool failingCommit = false;          // the commit fails where it can (POSIX)
  bool dbcs932 = false;                // lead bytes of code page 932

  // Record.
  std::vector<std::string> calls;      // "Function(arguments)", in order
  struct Box {
    std::string text, caption;
    UINT type;
    bool hasOwner;
  };
  std::vector<Box> boxes;
  struct Write {
    std::string section, key, value, path;
  };
  std::vector<Write> writes;           // flushes excluded
  std::vector<UINT> directoryCapacities;
};

/// The fake's state; reset at the start of each test by FakeWin32Test.
FakeWin32& Fake();
void ResetFake();
