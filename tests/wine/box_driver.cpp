#include "tests/wine/box_driver.h"

#include <stdexcept>

namespace {

struct Search {
  DWORD processId;
  const std::string* caption;  // null: any caption
  HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  char caption[256] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (owner == search->processId && std::string(className) == "#32770" &&
      IsWindowVisible(window) &&
      (!search->caption || *search->caption == caption)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindBox(DWORD processId, const std::string* caption) {
  Search search = {processId, caption, nullptr};
  EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The icon control is 0x0014 on Windows and 0x0440 on Wine; it exists even
// when the box has no icon, and then holds none.
bool ShowsIcon(HWND box) {
  for (const int id : {0x0014, 0x0440}) {
    const HWND control = GetDlgItem(box, id);
    if (control && SendMessageA(control, STM_GETICON, 0, 0) != 0) return true;
  }
  return false;
}

}  // namespace

LaunchedProgram::LaunchedProgram(const std::string& exe,
                                 const std::string& arguments) {
  std::string commandLine = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process_)) {
    throw std::runtime_error("cannot start " + exe);
  }
}

LaunchedProgram::~LaunchedProgram() {
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 5000);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

HWND LaunchedProgram::WaitForBox(const std::string& caption, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (const HWND box = FindBox(process_.dwProcessId, &caption)) return box;
    if (WaitForSingleObject(process_.hProcess, 20) != WAIT_TIMEOUT) return nullptr;
    if (GetTickCount() - start > timeoutMs) return nullptr;
  }
}

bool LaunchedProgram::ShowsAnyBox() const {
  return FindBox(process_.dwProcessId, nullptr) != nullptr;
}

DWORD LaunchedProgram::WaitForExit(DWORD timeoutMs) {
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process_.hProcess, &code);
  }
  return code;
}

BoxView ReadBox(HWND box) {
  BoxView view;
  char text[2048] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  view.text = text;
  for (int id = IDOK; id <= 11; ++id) {
    const HWND button = GetDlgItem(box, id);
    if (!button || !IsWindowVisible(button)) continue;
    view.buttons.push_back(id);
    if ((GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      view.defaultButton = id;
    }
  }
  view.showsIcon = ShowsIcon(box);
  return view;
}

void PressButton(HWND box, int id) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}
