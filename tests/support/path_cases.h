// Path texts and what the path operations make of them. 0x95 0x5C is one
// character in code page 932 whose trail byte is a backslash.
#pragma once

#include <ostream>
#include <string>

struct PathCase {
  const char* path;
  bool codePage932;  // false: any single-byte code page
  const char* withTrailingBackslash;
  const char* directoryPart;
  const char* fileName;
};

inline constexpr PathCase kPathCases[] = {
    {"", false, "\\", "", ""},
    {"C:\\WINDOWS", false, "C:\\WINDOWS\\", "C:\\", "WINDOWS"},
    {"C:\\WINDOWS\\", false, "C:\\WINDOWS\\", "C:\\WINDOWS\\", ""},
    {"C:\\WINDOWS\\System\\kelto.ini", false, "C:\\WINDOWS\\System\\kelto.ini\\",
     "C:\\WINDOWS\\System\\", "kelto.ini"},
    {"D:\\", false, "D:\\", "D:\\", ""},
    {"D:", false, "D:\\", "D:", ""},
    {"D:kelto.ini", false, "D:kelto.ini\\", "D:", "kelto.ini"},
    {"kelto.ini", false, "kelto.ini\\", "", "kelto.ini"},
    {"\\\\server\\share", false, "\\\\server\\share\\", "\\\\server\\", "share"},
    {"C:\\\x95\x5C", false, "C:\\\x95\x5C", "C:\\\x95\x5C", ""},
    {"C:\\\x95\x5C", true, "C:\\\x95\x5C\\", "C:\\", "\x95\x5C"},
    {"C:\\\x95\x5C\\kelto.ini", true, "C:\\\x95\x5C\\kelto.ini\\",
     "C:\\\x95\x5C\\", "kelto.ini"},
    {"C:\\\x95\x5Ckelto.ini", true, "C:\\\x95\x5Ckelto.ini\\", "C:\\",
     "\x95\x5Ckelto.ini"},
    {"C:\\\x95", true, "C:\\\x95\\", "C:\\", "\x95"},  // lead byte cut short
};

inline void PrintTo(const PathCase& c, std::ostream* os) {
  *os << '"' << c.path << '"' << (c.codePage932 ? " in code page 932" : "");
}
