// How a write lands, step by step, through the scripted system calls: each
// durability step is seen in the order of the calls, and a failure at it
// leaves the old bytes.
#include "platform/posix/files/file_landing.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/posix/files/kelto_ini_test.h"
#include "tests/posix/files/system_call_script.h"

namespace {

namespace fs = std::filesystem;

const char kOld[] = "; plotter\r\n[Plotter Settings]\r\nPort=1\r\n";
const char kNew[] = "; plotter\r\n[Plotter Settings]\r\nPort=3\r\n";

using Calls = std::vector<SystemCall>;

/// The position of the last `call` in `calls` before `end`; -1 if none.
long LastBefore(const Calls& calls, SystemCall call, long end) {
  for (long at = end - 1; at >= 0; --at) {
    if (calls[static_cast<std::size_t>(at)] == call) return at;
  }
  return -1;
}

long Last(const Calls& calls, SystemCall call) {
  return LastBefore(calls, call, static_cast<long>(calls.size()));
}

class FileLandingTest : public KeltoIniTest {
 protected:
  /// kOld, with a second name, so that the write edits it in place.
  void ArrangeHardLinked() {
    dir_.WriteFile("kelto.ini", kOld);
    fs::create_hard_link(dir_.Native("kelto.ini"), dir_.Native("second-name.ini"));
  }
};

TEST_F(FileLandingTest, ReplaceSyncsTheCopyThenRenamesThenSyncsTheFolder) {
  dir_.WriteFile("kelto.ini", kOld);
  const ino_t before = Inode();
  SystemCallScript script;
  ASSERT_TRUE(Write());
  ASSERT_NE(Inode(), before) << "replaced";
  const Calls& calls = script.Calls();
  const long renamed = Last(calls, SystemCall::kRenameAt);
  ASSERT_GE(renamed, 0);
  const long written = LastBefore(calls, SystemCall::kPwritev, renamed);
  ASSERT_GE(written, 0);
  EXPECT_GT(LastBefore(calls, SystemCall::kFsync, renamed), written)
      << "the copy is synced after its last byte and before it takes the name";
  EXPECT_GT(Last(calls, SystemCall::kFsync), renamed) << "the folder is synced after the rename";
}

TEST_F(FileLandingTest, NewFileIsSyncedThenLinkedThenItsFolderSynced) {
  SystemCallScript script;
  ASSERT_TRUE(Write());
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), "[Plotter Settings]\r\nPort=3\r\n");
  const Calls& calls = script.Calls();
  const long linked = Last(calls, SystemCall::kLinkAt);
  ASSERT_GE(linked, 0);
  EXPECT_GT(LastBefore(calls, SystemCall::kFsync, linked), Last(calls, SystemCall::kPwrite));
  EXPECT_GT(Last(calls, SystemCall::kFsync), linked) << "the new name is synced";
}

/// pwritev that takes at most 5 bytes a call, as a kernel may.
ssize_t FiveBytesAtATime(int fd, const struct iovec* parts, int count, off_t offset) {
  for (int i = 0; i < count; ++i) {
    if (parts[i].iov_len > 0) {
      return pwrite(fd, parts[i].iov_base, std::min<std::size_t>(parts[i].iov_len, 5), offset);
    }
  }
  return 0;
}

// A write the kernel takes in part goes on from where it stopped, across
// the parts of the text: the copy's and the edit in place's alike.
TEST_F(FileLandingTest, WritesTakenInPartAreCarriedOnToTheEnd) {
  for (const bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "edited in place" : "replaced");
    fs::remove(dir_.Native("second-name.ini"));
    if (hardLinked) {
      ArrangeHardLinked();
    } else {
      dir_.WriteFile("kelto.ini", kOld);
    }
    SystemCallScript script;
    SystemCalls().pwritev = FiveBytesAtATime;
    ASSERT_TRUE(Write("Port", "1234567"));
    EXPECT_EQ(dir_.ReadFile("kelto.ini"), "; plotter\r\n[Plotter Settings]\r\nPort=1234567\r\n");
    EXPECT_GT(script.Count(SystemCall::kPwritev), 2);
  }
}

/// The permission bits the last file created through the table was given.
mode_t createdMode = 0;
int OpenRecordingTheMode(int dirFd, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0) createdMode = mode;
  return openat(dirFd, path, flags, mode);
}

// The copy is born with the file's own mode only where it is born with the
// file's owner and group too: another group never sees the bytes meanwhile.
TEST_F(FileLandingTest, CopyIsBornWithTheFilesModeOnlyUnderItsOwnerAndGroup) {
  struct Case {
    const char* name;
    bool otherOwner;
    mode_t born;
  };
  for (const Case& c : {Case{"our own file", false, 0640}, Case{"another's file", true, 0600}}) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && geteuid() != 0) {
      std::puts("skipped: giving a file another owner needs root");
      continue;
    }
    dir_.WriteFile("kelto.ini", kOld);
    ASSERT_EQ(chmod(dir_.Native("kelto.ini").c_str(), 0640), 0);
    if (c.otherOwner) {
      ASSERT_EQ(chown(dir_.Native("kelto.ini").c_str(), 65534, 65534), 0);
    }
    const mode_t mask = umask(022);
    SystemCallScript script;
    SystemCalls().openat = OpenRecordingTheMode;
    createdMode = 0;
    ASSERT_TRUE(Write());
    umask(mask);
    EXPECT_EQ(createdMode, c.born);
    struct stat after;
    ASSERT_EQ(stat(dir_.Native("kelto.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, c.otherOwner ? 65534u : geteuid());
  }
}

struct SyncFailure {
  const char* name;
  bool hardLinked;         // edited in place, else replaced
  const char* port;        // the value written
  SystemCall call;
  int occurrence;
  const char* line;        // TakeFailureCause().text after the path
  int restoringSyncs;      // syncs of that kind in all, the restore's included
};

void PrintTo(const SyncFailure& c, std::ostream* os) { *os << c.name; }

class FailedSyncTest : public FileLandingTest,
                       public ::testing::WithParamInterface<SyncFailure> {};

// A failed sync leaves the old bytes under the name and on its inode: the
// copy never takes the name, or the replaced file's bytes are given to the
// copy, or an edit in place is undone and synced again.
TEST_P(FailedSyncTest, LeavesTheOldBytesSyncedAgain) {
  const SyncFailure& c = GetParam();
  if (c.hardLinked) {
    ArrangeHardLinked();
  } else {
    dir_.WriteFile("kelto.ini", kOld);
  }
  SystemCallScript script;
  script.Fail(c.call, c.occurrence, EIO);
  EXPECT_FALSE(Write("Port", c.port));
  EXPECT_EQ(GetLastError(), 31u);  // ERROR_GEN_FAILURE
  EXPECT_EQ(TakeFailureCause().text, "cannot " + std::string(c.line).replace(
                                                 std::string(c.line).find('@'), 1,
                                                 "'" + dir_.Native("kelto.ini") + "'"));
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), kOld);
  if (c.hardLinked) {
    EXPECT_EQ(dir_.ReadFile("second-name.ini"), kOld);
  }
  EXPECT_EQ(script.Count(c.call), c.restoringSyncs);
  std::set<std::string> expected = {"kelto.ini"};
  if (c.hardLinked) expected.insert("second-name.ini");
  EXPECT_EQ(dir_.Entries(), expected);
  EXPECT_TRUE(Write("Port", c.port)) << "the disk well again, the next write lands";
}

const SyncFailure kSyncFailures[] = {
    {"CopyBeforeItsRename", false, "3", SystemCall::kFsync, 1,
     "sync @ to disk: Input/output error (the disk may be failing; the file is as it was)", 1},
    {"FolderAfterTheRename", false, "3", SystemCall::kFsync, 2,
     "sync the folder of @ to disk: Input/output error (the disk may be failing; the file is "
     "as it was)",
     3},
    // The first fdatasync is the undo journal's, the second the edit's.
    {"EditInPlace", true, "3", SystemCall::kFdatasync, 2,
     "sync @ to disk: Input/output error (the disk may be failing; the file is as it was)", 3},
    // An earlier write whose sync failed may have left the value in memory
    // only: finding it there is no success until it is synced.
    {"ValueAlreadyThere", false, "1", SystemCall::kFdatasync, 1,
     "sync @ to disk: Input/output error (the disk may be failing; the file is as it was)", 1},
};

INSTANTIATE_TEST_SUITE_P(Syncs, FailedSyncTest, ::testing::ValuesIn(kSyncFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileLandingTest, FailedSyncOfANewNameRemovesTheFile) {
  SystemCallScript script;
  script.Fail(SystemCall::kFsync, 2, EIO);  // the folder's, after the link
  EXPECT_FALSE(Write());
  EXPECT_EQ(dir_.Entries(), std::set<std::string>{});
}

struct UndoneLanding {
  const char* name;
  bool existing;       // replaced, else created
  Calls afterFailure;  // the calls that follow the folder's failed sync, in order
};

void PrintTo(const UndoneLanding& c, std::ostream* os) { *os << c.name; }

class FailedFolderSyncTest : public FileLandingTest,
                             public ::testing::WithParamInterface<UndoneLanding> {};

// Once the folder's sync has failed, the landing is undone and the undoing
// made durable too: a replace gives the old bytes to the copy, which now
// holds the name, and syncs them, then the folder again; a new file loses
// its name, and the folder is synced again so that the name does not come
// back after a crash.
TEST_P(FailedFolderSyncTest, UndoesTheLandingAndSyncsWhatItUndid) {
  const UndoneLanding& c = GetParam();
  if (c.existing) dir_.WriteFile("kelto.ini", kOld);
  SystemCallScript script;
  script.Fail(SystemCall::kFsync, 2, EIO);  // the folder's, after the rename or the link
  EXPECT_FALSE(Write());
  const Calls& calls = script.Calls();
  const auto failed = std::find(std::find(calls.begin(), calls.end(), SystemCall::kFsync) + 1,
                                calls.end(), SystemCall::kFsync);
  ASSERT_NE(failed, calls.end());
  EXPECT_EQ(Calls(failed + 1, calls.end()), c.afterFailure);
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), c.existing ? kOld : "");
}

const UndoneLanding kUndoneLandings[] = {
    {"Replaced", true,
     {SystemCall::kPwrite, SystemCall::kFtruncate, SystemCall::kFdatasync, SystemCall::kFsync}},
    {"NewFile", false, {SystemCall::kUnlinkAt, SystemCall::kFsync}},
};

INSTANTIATE_TEST_SUITE_P(Landings, FailedFolderSyncTest, ::testing::ValuesIn(kUndoneLandings),
                         [](const auto& info) { return std::string(info.param.name); });

/// A file system that keeps DOS attributes, as NTFS does, answering
/// `attributes` for every file.
template <std::uint32_t attributes>
ssize_t DosAttributesOf(int, const char* name, void* value, std::size_t size) {
  if (std::strcmp(name, "system.ntfs_attrib") != 0 || size < sizeof attributes) {
    errno = ENODATA;
    return -1;
  }
  const std::uint32_t bits = attributes;
  std::memcpy(value, &bits, sizeof bits);
  return sizeof bits;
}

TEST_F(FileLandingTest, FileWithDosMarksIsEditedInPlaceNotReplaced) {
  dir_.WriteFile("kelto.ini", kOld);
  const ino_t before = Inode();
  SystemCallScript script;
  SystemCalls().fgetxattr = DosAttributesOf<0x22>;  // hidden, archive
  ASSERT_TRUE(Write());
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), kNew);
  EXPECT_EQ(Inode(), before) << "a copy would lose the hidden mark";
  EXPECT_EQ(script.Count(SystemCall::kRenameAt), 0);
}

TEST_F(FileLandingTest, FileWithOnlyTheArchiveMarkIsReplaced) {
  dir_.WriteFile("kelto.ini", kOld);
  const ino_t before = Inode();
  SystemCallScript script;
  SystemCalls().fgetxattr = DosAttributesOf<0x20>;
  ASSERT_TRUE(Write());
  EXPECT_NE(Inode(), before);
}

TEST_F(FileLandingTest, FileMarkedReadOnlyForDosIsRefused) {
  dir_.WriteFile("kelto.ini", kOld);
  SystemCallScript script;
  SystemCalls().fgetxattr = DosAttributesOf<0x21>;  // read-only, archive
  EXPECT_FALSE(Write());
  EXPECT_EQ(GetLastError(), 5u);  // ERROR_ACCESS_DENIED
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), kOld);
  EXPECT_EQ(TakeFailureCause().text, "cannot write '" + dir_.Native("kelto.ini") +
                                    "': the file is marked read-only for Windows (clear the "
                                    "mark in the file's Properties in Windows, then run again)");
}

}  // namespace
