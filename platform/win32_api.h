// The Win32 calls this tool makes, and nothing more.
//
// On Windows this is <windows.h> and every call goes straight to user32 and
// kernel32. Elsewhere it declares the same names, and platform/posix/ gives
// them the meaning Windows gives them, over a Wine prefix:
//   - a path "X:\a\b" is $WINEPREFIX/dosdevices/x:/a/b (C: falls back to
//     $WINEPREFIX/drive_c), each component found without regard to case;
//     WINEPREFIX defaults to ~/.wine, as Wine chooses it
//     (platform/posix/wine/wine_prefix.h);
//   - the Windows directory is "C:\windows", the system directory
//     "C:\windows\system32" (syswow64 in a 64-bit prefix);
//   - a message box is a prompt on the terminal;
//   - the ANSI code page is single-byte.
// Each group of declarations below names the POSIX file that implements it.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

/// Whether a failed commit of a profile file (WritePrivateProfileStringA
/// with only a path) fails the run. Not on Windows: each write is in the
/// file when it returns, and Wine answers FALSE to every commit.
constexpr bool kProfileCommitFailureFails = false;

#else

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCVOID = const void*;
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HMODULE = HINSTANCE__*;  // the module's load address, as on Windows

#define WINAPI

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_TASKMODAL = 0x2000;

constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// user32. POSIX: platform/posix/message_box.cpp

/// Shows a modal box and returns the button pressed, or 0 when the box could
/// not be shown or answered.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// kernel32: the directories. POSIX: platform/posix/system_directories.cpp

/// Copy the directory, NUL-terminated, into `buffer` and return its length.
/// When it does not fit in `size` characters, the buffer is left untouched
/// and the size needed (terminator included) is returned.
UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);

// kernel32: file attributes. POSIX: platform/posix/file_attributes.cpp

/// The attribute bits of a file or folder, or INVALID_FILE_ATTRIBUTES.
DWORD WINAPI GetFileAttributesA(LPCSTR path);

// kernel32: the profile service. POSIX: platform/posix/private_profile.cpp

/// Sets `key` in `section` of the profile file `path` to `value`, creating
/// the file, the section and the key as needed. With section, key and value
/// all null, flushes the file to disk instead. Returns FALSE on failure, with
/// the reason in GetLastError().
/// Whether a failed commit fails the run: here the commit syncs the file a
/// last time, and its failure (a file system shut down after the last
/// write) says the writes may not be on disk.
constexpr bool kProfileCommitFailureFails = true;

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key,
                                       LPCSTR value, LPCSTR path);

// kernel32: the ANSI code page. POSIX: platform/posix/code_page.cpp

/// Whether `c` opens a double-byte character in the ANSI code page.
BOOL WINAPI IsDBCSLeadByte(BYTE c);

// kernel32: the thread's last error. POSIX: platform/posix/last_error.cpp

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

// kernel32: modules. POSIX: platform/posix/modules.cpp

/// The module that holds `address` (with FLAG_FROM_ADDRESS), and its file name.
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

#endif
