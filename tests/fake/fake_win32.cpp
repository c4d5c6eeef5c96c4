#include "tests/fake/fake_win32.h"

#include <cstdint>
#include <cstring>

#include "platform/failure_cause.h"
#include "platform/system_error_filter.h"

namespace {

FakeWin32 state;
DWORD lastError = 0;

UINT AnswerDirectory(const char* function, const std::string& directory,
                     LPSTR buffer, UINT size) {
  state.calls.push_back(std::string(function) + "(" + std::to_string(size) + ")");
  state.directoryCapacities.push_back(size);
  if (state.directoryQueriesFail) return 0;
  if (size <= directory.size()) return static_cast<UINT>(directory.size() + 1);
  std::memcpy(buffer, directory.c_str(), directory.size() + 1);
  return static_cast<UINT>(directory.size());
}

std::string Text(LPCSTR text) { return text ? text : "(null)"; }

}  // namespace

FakeWin32& Fake() { return state; }
void ResetFake() { state = FakeWin32(); }

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  state.calls.push_back("MessageBoxA(" + Text(caption) + ")");
  state.boxes.push_back({Text(text), Text(caption), type, owner != nullptr});
  if (state.boxAnswers.empty()) return 0;
  const int answer = state.boxAnswers.front();
  state.boxAnswers.pop_front();
  return answer;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return AnswerDirectory("GetWindowsDirectoryA", state.windowsDirectory,
                         buffer, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return AnswerDirectory("GetSystemDirectoryA", state.systemDirectory, buffer,
                         size);
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  state.calls.push_back("GetFileAttributesA(" + Text(path) + ")");
  const auto found = state.attributes.find(path);
  return found == state.attributes.end() ? INVALID_FILE_ATTRIBUTES
                                         : found->second;
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key,
                                       LPCSTR value, LPCSTR path) {
  if (!section && !key && !value) {
    state.calls.push_back("Flush(" + Text(path) + ")");
    // Wine answers FALSE to every commit, and the Windows program does not
    // care; the POSIX stand-in answers TRUE unless the disk failed.
    return kProfileCommitFailureFails && !state.failingCommit ? TRUE : FALSE;
  }
  state.calls.push_back("WritePrivateProfileStringA(" + Text(key) + ")");
  state.writes.push_back({Text(section), Text(key), Text(value), Text(path)});
  return static_cast<int>(state.writes.size()) == state.failingWrite ? FALSE
                                                                      : TRUE;
}

BOOL WINAPI IsDBCSLeadByte(BYTE c) {
  return state.dbcs932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
}

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }

// Every address lies 0x1234 bytes into "C:\TOOLS\PLOTTER.EXE".
BOOL WINAPI GetModuleHandleExA(DWORD, LPCSTR address, HMODULE* module) {
  *module = reinterpret_cast<HMODULE>(
      reinterpret_cast<std::uintptr_t>(address) - 0x1234);
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  const std::string name = "C:\\TOOLS\\PLOTTER.EXE";
  if (size <= name.size()) return 0;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<DWORD>(name.size());
}

void OfferToSystemErrorFilter(const void*) {
  state.calls.push_back("OfferToSystemErrorFilter");
}

// The fake's calls leave no cause.
FailureCause TakeFailureCause() { return {}; }
