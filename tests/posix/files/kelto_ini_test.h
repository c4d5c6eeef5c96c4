// The fixture of the files room's tests that write through the Win32 face:
// kelto.ini in a scratch Wine prefix of its own (scratch_dir.h).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win32_api.h"
#include "tests/support/scratch_dir.h"

class KeltoIniTest : public ::testing::Test {
 protected:
  /// Writes `key`=`value` into [Plotter Settings] of kelto.ini, with the
  /// last error cleared first, so that a failure's code is the write's own.
  BOOL Write(const char* key = "Port", const char* value = "3") {
    SetLastError(0);
    return WritePrivateProfileStringA("Plotter Settings", key, value,
                                      dir_.Dos("kelto.ini").c_str());
  }
  /// Ends the run's writes as its commit does, letting go of the locks and
  /// files they keep from one write to the next.
  BOOL Commit() {
    return WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir_.Dos("kelto.ini").c_str());
  }
  /// The inode kelto.ini's name leads to (0 when none), which tells a
  /// replace from an edit in place.
  ino_t Inode() const {
    struct stat info;
    return stat(dir_.Native("kelto.ini").c_str(), &info) == 0 ? info.st_ino : 0;
  }

  ScratchDir dir_;
};
