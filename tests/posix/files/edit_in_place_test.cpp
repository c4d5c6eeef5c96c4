// The edit in place, step by step, through the scripted system calls: the
// growth that needs a block is reserved before any byte changes, growth
// that does not needs no room, and a restore that fails
// leaves the file neither cut nor padded, and says so. The undo journal's
// own steps are undo_journal_test.cpp's.
#include "platform/posix/files/edit_in_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ini/ini_text.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/posix/files/kelto_ini_test.h"
#include "tests/posix/files/system_call_script.h"

namespace {

namespace fs = std::filesystem;

const char kOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n";
const char kGrown[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\nRotate=0\r\n";

long Last(const std::vector<SystemCall>& calls, SystemCall call) {
  const auto found = std::find(calls.rbegin(), calls.rend(), call);
  return found == calls.rend() ? -1 : static_cast<long>(calls.rend() - found) - 1;
}

/// kelto.ini holding kOld, with a second name, so that writes edit it in
/// place.
class EditInPlaceTest : public KeltoIniTest {
 protected:
  /// kelto.ini's birth time, seconds and nanoseconds, as a journal's name has it.
  std::string Birth() const {
    struct statx birth {};
    statx(AT_FDCWD, dir_.Native("kelto.ini").c_str(), 0, STATX_BTIME, &birth);
    if ((birth.stx_mask & STATX_BTIME) == 0) return "0.0";
    return std::to_string(birth.stx_btime.tv_sec) + "." + std::to_string(birth.stx_btime.tv_nsec);
  }
  EditInPlaceTest() {
    dir_.WriteFile("kelto.ini", kOld);
    fs::create_hard_link(dir_.Native("kelto.ini"), dir_.Native("second-name.ini"));
  }
};

/// A kelto.ini, with a second name, whose growth by "Rotate=0" needs a
/// block it does not have.
struct NeedsABlock {
  const char* name;
  std::string seed;
  off_t holeTo;  // where a hole after the seed ends; 0: none
};

void PrintTo(const NeedsABlock& file, std::ostream* out) { *out << file.name; }

std::string EndingAtASector() {
  const std::string tail = "\r\n[Plotter Settings]\r\nPort=1\r\n";
  return "; " + std::string(512 - 2 - tail.size(), 'x') + tail;
}

class ReservationTest : public KeltoIniTest, public ::testing::WithParamInterface<NeedsABlock> {
 protected:
  void SetUp() override {
    dir_.WriteFile("kelto.ini", GetParam().seed);
    if (GetParam().holeTo != 0) {
      ASSERT_EQ(truncate(dir_.Native("kelto.ini").c_str(), GetParam().holeTo), 0);
      const int fd = open(dir_.Native("kelto.ini").c_str(), O_RDONLY | O_CLOEXEC);
      const off_t last = GetParam().holeTo - 1;
      const bool hole = lseek(fd, last, SEEK_DATA) != last;
      close(fd);
      if (!hole) GTEST_SKIP() << "this file system shows no holes";
    }
    fs::create_hard_link(dir_.Native("kelto.ini"), dir_.Native("second-name.ini"));
    before_ = dir_.ReadFile("kelto.ini");
  }
  std::string before_;
};

TEST_P(ReservationTest, ReservesItsGrowthBeforeAnyByteChanges) {
  SystemCallScript script;
  script.Fail(SystemCall::kFallocate, 1, ENOSPC);
  EXPECT_FALSE(Write("Rotate", "0"));
  EXPECT_EQ(GetLastError(), 112u);  // ERROR_DISK_FULL
  EXPECT_EQ(script.Count(SystemCall::kPwritev), 0);
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), before_);
  EXPECT_EQ(TakeFailureCause().text, "cannot make room for the changes to '" +
                                    dir_.Native("kelto.ini") +
                                    "': No space left on device (free some space on that disk, "
                                    "then run again)");
}

TEST_P(ReservationTest, GrowthLandsAfterItsReservation) {
  SystemCallScript script;
  ASSERT_TRUE(Write("Rotate", "0"));
  EXPECT_EQ(dir_.ReadFile("second-name.ini"), SetProfileString(before_, "Plotter Settings",
                                                               "Rotate", "0"));
  const long reserved = Last(script.Calls(), SystemCall::kFallocate);
  EXPECT_GE(reserved, 0);
  EXPECT_LT(reserved, static_cast<long>(std::find(script.Calls().begin(), script.Calls().end(),
                                                  SystemCall::kPwritev) -
                                        script.Calls().begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReservationTest,
    ::testing::Values(NeedsABlock{"EndsAtASector", EndingAtASector(), 0},
                      // The growth stays in the last sector, but that is a hole.
                      NeedsABlock{"EndsInAHole", kOld, 12000}),
    [](const auto& info) { return std::string(info.param.name); });

// Growth that stays inside the block holding the file's last byte lands in
// that block: a full disk does not stop it.
TEST_F(EditInPlaceTest, GrowthInsideItsLastBlockNeedsNoRoom) {
  SystemCallScript script;
  script.Fail(SystemCall::kFallocate, 1, ENOSPC);
  ASSERT_TRUE(Write("Rotate", "0"));
  EXPECT_EQ(dir_.ReadFile("second-name.ini"), kGrown);
  EXPECT_EQ(script.Count(SystemCall::kFallocate), 0);
}

// The reads of the edits, one after the other's write, leave the file's
// access time as it was.
TEST_F(EditInPlaceTest, LeavesTheAccessTimeAlone) {
  const struct timespec times[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.Native("kelto.ini").c_str(), times, 0), 0);
  ASSERT_TRUE(Write("Rotate", "0"));
  ASSERT_TRUE(Write("Port", "2"));
  ASSERT_TRUE(Commit());
  struct stat info;
  ASSERT_EQ(stat(dir_.Native("kelto.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_atim.tv_sec, 1000000000);
}

// The restore itself fails: the file is left as the failed write left it,
// neither cut nor padded, and said to be damaged.
TEST_F(EditInPlaceTest, FailedRestoreIsReportedAsDamageAndCutsNothing) {
  SystemCallScript script;
  script.Fail(SystemCall::kFdatasync, 2, EIO);  // the edit's, after its journal's
  script.Fail(SystemCall::kPwrite, 1, EIO);  // the restore's: journal and edit use pwritev
  EXPECT_FALSE(Write("Port", "1234567"));
  EXPECT_EQ(script.Count(SystemCall::kFtruncate), 0);
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "; plotter\r\n[Plotter Settings]\r\nPort=1234567\r\n");
  EXPECT_EQ(TakeFailureCause().text, "cannot sync '" + dir_.Native("kelto.ini") +
                                    "' to disk: Input/output error (the disk may be failing; "
                                    "the file may be damaged; its old bytes are kept in '" +
                                    std::string(std::getenv("XDG_STATE_HOME")) +
                                    "/plotter-setup/.kelto.ini." + std::to_string(Inode()) +
                                    "." + Birth() + ".journal', and the next run puts them back)");
}

}  // namespace
