// Helps render.sh photograph a message box. It must run in the same Wine
// virtual desktop as the box: windows of another desktop are not found.
//
//   box_shot.exe wait CAPTION OUTFILE
//     Waits for a visible box ("#32770") captioned CAPTION, of any process,
//     widens it to its caption if need be, paints its frame active, lets it
//     settle, then writes its window rectangle in desktop pixels as
//     "left top right bottom" to OUTFILE.
//   box_shot.exe press CAPTION ID OUTFILE
//     Presses button ID (1 OK, 6 Yes, 7 No, ...) on that box, waits until
//     the box is gone, then writes "pressed" to OUTFILE.
//
// `wine explorer /desktop=...` does not wait for the program it starts, so
// OUTFILE is the only result: it appears whole (written aside, then renamed)
// on success and not at all on failure (a 20 s timeout or a file error).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/wine/box_driver.h"

namespace {

const DWORD kTimeoutMs = 20000;
// Wine's X11 driver shows a window's pixels some time after it is visible.
const DWORD kSettleMs = 500;

HWND WaitForVisibleBox(const char* caption) {
  const DWORD start = GetTickCount();
  for (;;) {
    const HWND box = FindWindowA("#32770", caption);
    if (box && IsWindowVisible(box)) return box;
    if (GetTickCount() - start > kTimeoutMs) return nullptr;
    Sleep(20);
  }
}

// Wine sizes a box to its text and buttons only, and cuts a longer caption
// short ("Opertation com"). Widens such a box to show its caption, laid out
// as Wine lays out a wider box: centred, text in place, buttons centred.
void FitCaption(HWND box) {
  char caption[256] = {};
  GetWindowTextA(box, caption, sizeof caption);
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
  const HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE text = {};
  GetTextExtentPoint32A(dc, caption, lstrlenA(caption), &text);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);

  RECT window;
  if (!GetWindowRect(box, &window)) return;
  // The caption's padding and the close button, within the frame.
  const int needed = text.cx + 12 + GetSystemMetrics(SM_CXSIZE) +
                     2 * GetSystemMetrics(SM_CXFIXEDFRAME);
  const int width = window.right - window.left;
  const int extra = needed - width;
  if (extra <= 0) return;
  SetWindowPos(box, nullptr, window.left - extra / 2, window.top, needed,
               window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id = IDOK; id <= 11; ++id) {
    const HWND button = GetDlgItem(box, id);
    if (!button || !IsWindowVisible(button)) continue;
    RECT r;
    GetWindowRect(button, &r);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(button, nullptr, r.left + extra / 2, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

int Signal(const std::string& file, const std::string& text) {
  const std::string aside = file + ".part";
  FILE* f = std::fopen(aside.c_str(), "wb");
  if (!f) return 2;
  const bool written = std::fputs(text.c_str(), f) >= 0;
  if (std::fclose(f) != 0 || !written) return 2;
  return MoveFileExA(aside.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}

int Wait(const char* caption, const std::string& outFile) {
  const HWND box = WaitForVisibleBox(caption);
  if (!box) return 1;
  FitCaption(box);
  // With no window manager under Xvfb, Wine leaves every box with an
  // inactive (grey) title bar, even after SetForegroundWindow; a box fresh
  // on a Windows desktop is active, so paint the frame that way.
  SendMessageA(box, WM_NCACTIVATE, TRUE, 0);
  Sleep(kSettleMs);
  RECT r;
  if (!GetWindowRect(box, &r)) return 1;
  char line[64];
  std::snprintf(line, sizeof line, "%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  return Signal(outFile, line);
}

int Press(const char* caption, int id, const std::string& outFile) {
  const HWND box = WaitForVisibleBox(caption);
  if (!box) return 1;
  PressButton(box, id);
  const DWORD start = GetTickCount();
  while (IsWindow(box)) {
    if (GetTickCount() - start > kTimeoutMs) return 1;
    Sleep(20);
  }
  return Signal(outFile, "pressed\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "wait" && argc == 4) return Wait(argv[2], argv[3]);
  if (command == "press" && argc == 5) return Press(argv[2], std::atoi(argv[3]), argv[4]);
  std::fprintf(stderr,
               "usage: box_shot wait CAPTION OUTFILE\n"
               "       box_shot press CAPTION ID OUTFILE\n");
  return 2;
}
