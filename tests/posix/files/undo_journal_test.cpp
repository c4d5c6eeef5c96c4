// The undo journal of an edit in place (a file with a second hard link),
// through the profile service: each step failing leaves the old bytes and
// no journal, or, where the old bytes cannot be put back, the edit's bytes
// uncut and the journal for the next write; a journal left by a crash is
// played back first, and makes a reader answer that it cannot tell; a
// program that rewrites the file without the lock never gets NULs nor a
// write reported over its change.
#include "platform/posix/files/undo_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/files/profile_reading.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/posix/files/kelto_ini_test.h"
#include "tests/posix/files/system_call_script.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"

namespace {

// "Port" grows from 1 to 1234, moving [Recent Files] by three bytes; "Baud
// Rate" shrinks from 12345 to 4, so that the file is cut.
const std::string kSeed =
    "[Plotter Settings]\r\nPort=1\r\nBaud Rate=12345\r\n[Recent Files]\r\nFile1=a.plt\r\n";
const std::string kPortWritten =
    "[Plotter Settings]\r\nPort=1234\r\nBaud Rate=12345\r\n[Recent Files]\r\nFile1=a.plt\r\n";
const std::string kBaudWritten =
    "[Plotter Settings]\r\nPort=1\r\nBaud Rate=4\r\n[Recent Files]\r\nFile1=a.plt\r\n";

class UndoJournalTest : public KeltoIniTest {
 protected:
  void SetUp() override {
    dir_.WriteFile("kelto.ini", kSeed);
    // A second name: the file cannot be replaced, only edited in place.
    ASSERT_EQ(link(dir_.Native("kelto.ini").c_str(), dir_.Native("second").c_str()), 0);
    prefix_ = std::getenv("WINEPREFIX");
  }

  std::string File() const { return dir_.ReadFile("kelto.ini"); }
  /// The user's journal folder.
  std::string State() const { return std::string(std::getenv("XDG_STATE_HOME")) + "/plotter-setup"; }
  /// The journals that hold a record, in every folder a journal may be in.
  std::vector<std::string> Journals() const {
    std::vector<std::string> found;
    for (const std::string& folder : {State(), prefix_, dir_.Native()}) {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0 &&
            entry.is_regular_file() && !HoldsNoRecord(ReadFileBytes(entry.path().string()))) {
          found.push_back(entry.path().string());
        }
      }
    }
    return found;
  }
  /// What the folders for journals hold, empty journals included.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const std::string& folder : {State(), prefix_, dir_.Native()}) {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') found.push_back(entry.path().string());
      }
    }
    return found;
  }
  FileIdentity Identity() const {
    const int fd = open(dir_.Native("kelto.ini").c_str(), O_RDONLY);
    struct stat info;
    EXPECT_EQ(fstat(fd, &info), 0);
    const FileIdentity identity = IdentityOf(fd, info);
    close(fd);
    return identity;
  }
  /// Commits the run, as its last call does.
  BOOL Commit() {
    return WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir_.Dos("kelto.ini").c_str());
  }

  std::string prefix_;
};

struct Fault {
  SystemCall call;
  int occurrence;
};

struct FaultCase {
  const char* name;
  const char* key;
  const char* value;
  std::vector<Fault> faults;  // each fails with EIO
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The calls of one journalled edit: the journal's pwritev 1, fdatasync 1 and
// the folder's fsync; the edit's pwritev 2, its cut and fdatasync 2.
const FaultCase kFaultCases[] = {
    {"JournalWrite", "Port", "1234", {{SystemCall::kPwritev, 1}}},
    {"JournalSync", "Port", "1234", {{SystemCall::kFdatasync, 1}}},
    {"JournalFolderSync", "Port", "1234", {{SystemCall::kFsync, 1}}},
    {"EditWrite", "Port", "1234", {{SystemCall::kPwritev, 2}}},
    {"EditSyncOfAGrowingEdit", "Port", "1234", {{SystemCall::kFdatasync, 2}}},
    {"EditCut", "Baud Rate", "4", {{SystemCall::kFtruncate, 1}}},
    {"EditSyncOfAShrinkingEdit", "Baud Rate", "4", {{SystemCall::kFdatasync, 2}}},
};

class UndoJournalFaultTest : public UndoJournalTest,
                             public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UndoJournalFaultTest, LeavesTheOldBytesAndNoJournal) {
  {
    SystemCallScript script;
    for (const Fault& fault : GetParam().faults) script.Fail(fault.call, fault.occurrence, EIO);
    EXPECT_FALSE(Write(GetParam().key, GetParam().value));
  }
  EXPECT_EQ(File(), kSeed);
  EXPECT_TRUE(Journals().empty());
  EXPECT_TRUE(Leftovers().empty()) << Leftovers()[0];
}

INSTANTIATE_TEST_SUITE_P(Steps, UndoJournalFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailedRestoreCase {
  const char* name;
  const char* key;
  const char* value;
  std::string edited;  // the file as the edit left it
  std::string written;
};

void PrintTo(const FailedRestoreCase& c, std::ostream* os) { *os << c.name; }

const FailedRestoreCase kFailedRestoreCases[] = {
    // Cutting it to the old size would lose the end of [Recent Files].
    {"GrowingEdit", "Port", "1234", kPortWritten, kPortWritten},
    // Growing it back to the old size would pad it with NULs.
    {"ShrinkingEdit", "Baud Rate", "4", kBaudWritten, kBaudWritten},
};

class FailedRestoreTest : public UndoJournalTest,
                          public ::testing::WithParamInterface<FailedRestoreCase> {};

TEST_P(FailedRestoreTest, NeitherCutsNorPadsAndKeepsTheJournalForTheNextWrite) {
  {
    SystemCallScript script;
    script.Fail(SystemCall::kFdatasync, 2, EIO);  // the edit's sync
    script.Fail(SystemCall::kPwrite, 1, EIO);     // putting the old bytes back
    EXPECT_FALSE(Write(GetParam().key, GetParam().value));
    const std::string cause = TakeFailureCause().text;
    EXPECT_NE(cause.find("the file may be damaged; its old bytes are kept in '" + State() +
                         "/.kelto.ini."),
              std::string::npos)
        << cause;
  }
  EXPECT_EQ(File(), GetParam().edited);
  EXPECT_EQ(Journals().size(), 1u);
  // The edit's bytes are whole, if not known to be durable: a reader reads them.
  EXPECT_EQ(ReadProfileFile(dir_.Dos("kelto.ini")).result, ProfileFileRead::Result::kRead);

  EXPECT_TRUE(Write(GetParam().key, GetParam().value));
  EXPECT_EQ(File(), GetParam().written);
  EXPECT_TRUE(Journals().empty());
}

INSTANTIATE_TEST_SUITE_P(Edits, FailedRestoreTest, ::testing::ValuesIn(kFailedRestoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// Leaves `record` as the journal of kelto.ini in `folder`, as a crash
/// after its write would.
void LeaveRecord(const std::string& folder, FileIdentity identity, const JournalRecord& record) {
  const std::string path = folder + "/" + JournalName("kelto.ini", identity);
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  const std::string bytes = JournalBytes(record);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  fclose(out);
}

const std::string kPortTail = kPortWritten.substr(25);

/// Leaves the journal of a Port edit, as a crash after its write would.
void LeaveJournal(const std::string& folder, FileIdentity identity) {
  LeaveRecord(folder, identity, RecordEdit(identity, kSeed, 25, kPortTail));
}

// The journal's bytes and its name are on the disk before the edit's first
// byte goes out: its pwritev, data sync and folder sync, then the edit's.
TEST_F(UndoJournalTest, JournalAndItsNameAreSyncedBeforeTheEdit) {
  SystemCallScript script;
  ASSERT_TRUE(Write("Port", "1234"));
  const std::vector<SystemCall>& calls = script.Calls();
  const auto journal = std::find(calls.begin(), calls.end(), SystemCall::kPwritev);
  ASSERT_NE(journal, calls.end());
  const auto edit = std::find(journal + 1, calls.end(), SystemCall::kPwritev);
  ASSERT_NE(edit, calls.end());
  EXPECT_NE(std::find(journal, edit, SystemCall::kFdatasync), edit) << "the journal's bytes";
  EXPECT_NE(std::find(journal, edit, SystemCall::kFsync), edit) << "the journal's name";
}

TEST_F(UndoJournalTest, TornEditIsUndoneByTheNextWriteAndUntilThenCannotBeTold) {
  LeaveJournal(State(), Identity());
  // The new line written over the old, the rest not yet moved.
  const std::string torn = kPortWritten.substr(0, kSeed.size());
  dir_.WriteFile("kelto.ini", torn);
  const ProfileFileRead read = ReadProfileFile(dir_.Dos("kelto.ini"));
  EXPECT_EQ(read.result, ProfileFileRead::Result::kFailed);
  EXPECT_NE(read.reason.find("cut short"), std::string::npos) << read.reason;

  ASSERT_TRUE(Write("Rotate", "0"));
  EXPECT_EQ(File(),
            "[Plotter Settings]\r\nPort=1\r\nBaud Rate=12345\r\nRotate=0\r\n"
            "[Recent Files]\r\nFile1=a.plt\r\n");
  EXPECT_TRUE(Journals().empty());
}

TEST_F(UndoJournalTest, JournalOfAFileRewrittenSinceIsRetiredUnplayed) {
  LeaveJournal(State(), Identity());
  dir_.WriteFile("kelto.ini", "[Other]\r\nx=1\r\n");
  EXPECT_EQ(ReadProfileFile(dir_.Dos("kelto.ini")).result, ProfileFileRead::Result::kRead);
  ASSERT_TRUE(Write("Port", "3"));
  EXPECT_EQ(File(), "[Other]\r\nx=1\r\n[Plotter Settings]\r\nPort=3\r\n");
  EXPECT_TRUE(Journals().empty());
}

TEST_F(UndoJournalTest, WithoutAFolderForTheJournalTheEditIsMadeAndSaysSo) {
  SystemCallScript script;
  SystemCalls().openat = [](int dirFd, const char* path, int flags, mode_t mode) {
    const std::string name = path;
    if ((flags & O_CREAT) && name.size() > 8 &&
        name.compare(name.size() - 8, 8, ".journal") == 0) {
      errno = EACCES;
      return -1;
    }
    return openat(dirFd, path, flags, mode);
  };
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Write("Port", "1234"));
  EXPECT_TRUE(Write("Port", "1234"));  // a run's later writes say nothing again
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "plotter-setup: cannot keep an undo journal for kelto.ini (Permission denied): it is "
            "edited in place without one, and a crash during the edit could damage it\n");
  EXPECT_EQ(File(), kPortWritten);
  // Said once a run, not for each of its writes.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Write("Rotate", "0"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

struct RivalCase {
  const char* name;
  SystemCall call;  // the rival rewrites the file just before this call
  int occurrence;
  std::string rewrite;
  BOOL result;
  std::string file;
};

void PrintTo(const RivalCase& c, std::ostream* os) { *os << c.name; }

/// `ascii` as UTF-16LE, after its byte order mark.
std::string Utf16Le(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (const char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

const RivalCase kRivalCases[] = {
    // Seen before the edit: it is made on the rival's file.
    {"BeforeTheJournal", SystemCall::kPwritev, 1, "[Other]\r\nx=1\r\n", TRUE,
     "[Other]\r\nx=1\r\n[Plotter Settings]\r\nPort=1234\r\n"},
    {"BeforeTheEditShorterThanItsOffset", SystemCall::kPwritev, 2, "[Other]\r\nx=1\r\n", TRUE,
     "[Other]\r\nx=1\r\n[Plotter Settings]\r\nPort=1234\r\n"},
    // Its last byte is NUL, as every UTF-16LE line end's is: not part of
    // the hole the edit's write left after it.
    {"BeforeTheEditShorterThanItsOffsetInUtf16", SystemCall::kPwritev, 2, Utf16Le("[O]\r\n"),
     TRUE, Utf16Le("[O]\r\n[Plotter Settings]\r\nPort=1234\r\n")},
    // Overwritten by the edit's bytes: refused, not reported written.
    {"BeforeTheEditLongerThanItsOffset", SystemCall::kPwritev, 2,
     "[Window]\r\nLeft=10\r\nTop=20\r\nWidth=30\r\nHeight=40\r\nState=1\r\n", FALSE,
     "[Window]\r\nLeft=10\r\nTop=201234\r\nBaud Rate=12345\r\n[Recent Files]\r\nFile1=a.plt\r\n"},
    // Rewritten over the edit's bytes once they are written, to the same
    // size and with the same bytes before them: only the bytes tell.
    {"AfterTheEditSameSizeOtherValue", SystemCall::kFdatasync, 2,
     "[Plotter Settings]\r\nPort=9999\r\nBaud Rate=12345\r\n[Recent Files]\r\nFile1=a.plt\r\n",
     FALSE,
     "[Plotter Settings]\r\nPort=9999\r\nBaud Rate=12345\r\n[Recent Files]\r\nFile1=a.plt\r\n"},
};

class RivalWriterTest : public UndoJournalTest,
                        public ::testing::WithParamInterface<RivalCase> {};

TEST_P(RivalWriterTest, NeverGetsNulsNorAWriteReportedOverItsChange) {
  const RivalCase& rival = GetParam();
  BOOL result;
  {
    SystemCallScript script;
    script.At(rival.call, rival.occurrence, [&] { dir_.WriteFile("kelto.ini", rival.rewrite); });
    testing::internal::CaptureStderr();
    result = Write("Port", "1234");
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(result, rival.result);
  if (!result) {
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(File(), rival.file);
  // Padding, where the text has at most one NUL in a row (UTF-16LE's).
  EXPECT_EQ(File().find(std::string(2, '\0')), std::string::npos);
  EXPECT_TRUE(Journals().empty());
}

INSTANTIATE_TEST_SUITE_P(Instants, RivalWriterTest, ::testing::ValuesIn(kRivalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A rival that rewrote the file shorter than the edit's offset just before
// the edit's write leaves a hole that the cut takes off again: the cut is
// synced before the edit is made anew, as it gives the rival's file back.
TEST_F(UndoJournalTest, CutOfTheHoleBeforeTheEditIsSyncedBeforeTheEditIsMadeAgain) {
  SystemCallScript script;
  script.At(SystemCall::kPwritev, 2, [&] { dir_.WriteFile("kelto.ini", "[Other]\r\nx=1\r\n"); });
  ASSERT_TRUE(Write("Port", "1234"));
  EXPECT_EQ(File(), "[Other]\r\nx=1\r\n[Plotter Settings]\r\nPort=1234\r\n");
  const std::vector<SystemCall>& calls = script.Calls();
  const auto cut = std::find(calls.begin(), calls.end(), SystemCall::kFtruncate);
  ASSERT_NE(cut, calls.end());
  const auto again = std::find(cut, calls.end(), SystemCall::kPwritev);  // the new journal's
  ASSERT_NE(again, calls.end());
  EXPECT_NE(std::find(cut, again, SystemCall::kFdatasync), again);
}

/// `path` with the folder `root` written as "<root>".
std::string Relative(const std::string& path, const std::string& root) {
  return path.compare(0, root.size(), root) == 0 ? "<root>" + path.substr(root.size()) : path;
}

// Appended to (`>>`, an editor saving in place) after the crash: the
// journal's old bytes would be put back over the addition.
TEST_F(UndoJournalTest, JournalOfAFileChangedSinceTheTearIsKeptAsideNotApplied) {
  LeaveJournal(State(), Identity());
  const std::string appended = kPortWritten.substr(0, kSeed.size()) + "[Added]\r\nx=1\r\n";
  dir_.WriteFile("kelto.ini", appended);
  EXPECT_EQ(ReadProfileFile(dir_.Dos("kelto.ini")).result, ProfileFileRead::Result::kRead);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Write("Rotate", "0"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(File().find("[Added]\r\nx=1\r\n"), std::string::npos) << File();
  const std::string kept = State() + "/" + JournalName("kelto.ini", Identity()) + ".kept";
  EXPECT_EQ(said, "plotter-setup: kept the undo journal of kelto.ini aside as '" + kept +
                      "': the file changed since the edit it records was cut short, so it was "
                      "not applied\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(kept));
  // A second one, of another run cut short, takes the next name.
  ASSERT_TRUE(Commit());
  LeaveJournal(State(), Identity());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Write("Rotate", "1"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(kept + ".2':"), std::string::npos);
}

// One file, hard-linked into two Wine prefixes: a torn edit made through
// one is seen, and undone, through the other.
TEST_F(UndoJournalTest, TearIsSeenThroughEveryNameOfTheFile) {
  const std::string state = std::getenv("XDG_STATE_HOME");
  ScratchDir other;
  ASSERT_EQ(link(dir_.Native("kelto.ini").c_str(), other.Native("kelto.ini").c_str()), 0);
  ScopedVariable sharedState("XDG_STATE_HOME", state);
  {
    ScopedVariable firstPrefix("WINEPREFIX", prefix_);
    SystemCallScript script;
    script.Fail(SystemCall::kFdatasync, 2, EIO);  // the edit's sync
    script.Fail(SystemCall::kPwrite, 1, EIO);     // putting the old bytes back
    ASSERT_FALSE(Write("Port", "1234"));
  }
  // What the disk held of it: its first bytes new, the rest not yet moved.
  dir_.WriteFile("kelto.ini", kPortWritten.substr(0, kSeed.size()));
  const ProfileFileRead read = ReadProfileFile(other.Dos("kelto.ini"));
  EXPECT_EQ(read.result, ProfileFileRead::Result::kFailed);
  EXPECT_NE(read.reason.find("cut short"), std::string::npos) << read.reason;
  ASSERT_TRUE(Write("Rotate", "0"));  // through the second prefix
  EXPECT_EQ(other.ReadFile("kelto.ini"),
            "[Plotter Settings]\r\nPort=1\r\nBaud Rate=12345\r\nRotate=0\r\n"
            "[Recent Files]\r\nFile1=a.plt\r\n");
}

struct PlaceCase {
  const char* name;
  /// Arranges the scratch prefix `root` (whose state folder is
  /// <root>/state/plotter-setup), setting variables in `variables`.
  void (*arrange)(const std::string& root, std::vector<ScopedVariable>* variables);
  bool refusePrefix;     // the prefix's folder refuses new files
  const char* expected;  // the folder the journal is in, "<root>" for the prefix
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaceCases[] = {
    {"UsersOwnFolder", [](const std::string&, std::vector<ScopedVariable>*) {}, false,
     "<root>/state/plotter-setup"},
    {"MadeWithItsParents",
     [](const std::string& root, std::vector<ScopedVariable>* variables) {
       variables->emplace_back("XDG_STATE_HOME", root + "/new/state");
     },
     false, "<root>/new/state/plotter-setup"},
    {"InTheHomeWithoutXdgStateHome",
     [](const std::string& root, std::vector<ScopedVariable>* variables) {
       variables->emplace_back("XDG_STATE_HOME", std::nullopt);
       variables->emplace_back("HOME", root + "/home");
     },
     false, "<root>/home/.local/state/plotter-setup"},
    {"RelativeXdgStateHomeIsIgnored",
     [](const std::string& root, std::vector<ScopedVariable>* variables) {
       variables->emplace_back("XDG_STATE_HOME", "state");
       variables->emplace_back("HOME", root + "/home");
     },
     false, "<root>/home/.local/state/plotter-setup"},
    {"NoHome",
     [](const std::string&, std::vector<ScopedVariable>* variables) {
       variables->emplace_back("XDG_STATE_HOME", std::nullopt);
       variables->emplace_back("HOME", std::nullopt);
     },
     false, "<root>"},
    {"HomeOnAReadOnlyOrMissingDisk",
     [](const std::string&, std::vector<ScopedVariable>* variables) {
       variables->emplace_back("XDG_STATE_HOME", "/proc/no-such-state");
     },
     false, "<root>"},
    {"FolderOthersMayWrite",
     [](const std::string& root, std::vector<ScopedVariable>*) {
       ASSERT_EQ(chmod((root + "/state/plotter-setup").c_str(), 0770), 0);
     },
     false, "<root>"},
    {"FolderIsALink",
     [](const std::string& root, std::vector<ScopedVariable>*) {
       ASSERT_EQ(rmdir((root + "/state/plotter-setup").c_str()), 0);
       ASSERT_EQ(mkdir((root + "/elsewhere").c_str(), 0700), 0);
       ASSERT_EQ(symlink((root + "/elsewhere").c_str(), (root + "/state/plotter-setup").c_str()), 0);
     },
     false, "<root>"},
    {"FolderOfAnotherUser",
     [](const std::string& root, std::vector<ScopedVariable>*) {
       if (geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
       ASSERT_EQ(chown((root + "/state/plotter-setup").c_str(), 65534, 65534), 0);
     },
     false, "<root>"},
    // The documented fallback: a prefix folder that takes no new file hands
    // the journal to the file's folder.
    {"PrefixFolderRefusesIt",
     [](const std::string&, std::vector<ScopedVariable>* variables) {
       variables->emplace_back("XDG_STATE_HOME", std::nullopt);
       variables->emplace_back("HOME", std::nullopt);
     },
     true, "<root>/drive_c/scratch"},
};

class JournalPlaceTest : public UndoJournalTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(JournalPlaceTest, JournalIsKeptInTheFirstFolderThatMayHoldIt) {
  std::vector<ScopedVariable> variables;
  variables.reserve(4);
  GetParam().arrange(prefix_, &variables);
  if (IsSkipped() || HasFatalFailure()) return;
  static ino_t prefixInode;
  struct stat prefix;
  ASSERT_EQ(stat(prefix_.c_str(), &prefix), 0);
  prefixInode = prefix.st_ino;
  SystemCallScript script;
  if (GetParam().refusePrefix) {
    SystemCalls().openat = [](int dirFd, const char* path, int flags, mode_t mode) {
      struct stat folder;
      if ((flags & O_CREAT) && fstat(dirFd, &folder) == 0 && folder.st_ino == prefixInode) {
        errno = EROFS;
        return -1;
      }
      return openat(dirFd, path, flags, mode);
    };
  }
  std::vector<std::string> found;
  // The edit's own write: its record is kept by then.
  script.At(SystemCall::kPwritev, 2, [&] {
    for (const std::string& folder :
         {prefix_ + "/state/plotter-setup", prefix_ + "/new/state/plotter-setup",
          prefix_ + "/home/.local/state/plotter-setup", prefix_ + "/elsewhere", prefix_,
          dir_.Native()}) {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0) {
          found.push_back(Relative(folder, prefix_));
        }
      }
    }
  });
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Write("Port", "1234"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(found, std::vector<std::string>{GetParam().expected});
  EXPECT_EQ(File(), kPortWritten);
  struct stat made;
  if (stat((prefix_ + "/new/state").c_str(), &made) == 0) {
    EXPECT_EQ(made.st_mode & 07777, 0700u);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, JournalPlaceTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After `mv backup kelto.ini` the inode number of a file gone is soon
// another file's: a journal of the earlier one is never applied to it.
TEST_F(UndoJournalTest, JournalOfAnEarlierFileWithTheSameInodeIsNeverApplied) {
  FileIdentity earlier = Identity();
  earlier.birthSeconds -= 1;
  // Named as the present file's journal would be, which only a file system
  // that keeps no birth time could show.
  const std::string torn = kPortWritten.substr(0, kSeed.size());
  LeaveRecord(State(), Identity(), RecordEdit(earlier, kSeed, 25, kPortTail));
  dir_.WriteFile("kelto.ini", torn);
  EXPECT_EQ(ReadProfileFile(dir_.Dos("kelto.ini")).result, ProfileFileRead::Result::kRead);
  ASSERT_TRUE(Write("Rotate", "0"));
  EXPECT_EQ(File().substr(0, 31), torn.substr(0, 31));
  EXPECT_TRUE(Journals().empty());
}

struct OddJournalCase {
  const char* name;
  void (*arrange)(const std::string& path);
  const char* reason;
};

void PrintTo(const OddJournalCase& c, std::ostream* os) { *os << c.name; }

const OddJournalCase kOddJournalCases[] = {
    {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
     "not a regular file (something other than a file stands in its place; move it away)"},
    {"SymbolicLink",
     [](const std::string& path) { ASSERT_EQ(symlink("/etc/passwd", path.c_str()), 0); },
     "not a regular file (something other than a file stands in its place; move it away)"},
    {"Folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
     "Is a directory (a folder stands where the file belongs; move it away)"},
    {"HugeSparseFile",
     [](const std::string& path) {
       const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
       ASSERT_GE(fd, 0);
       ASSERT_EQ(ftruncate(fd, off_t{64} << 30), 0);
       close(fd);
     },
     "File too large"},
};

class OddJournalTest : public UndoJournalTest,
                       public ::testing::WithParamInterface<OddJournalCase> {};

TEST_P(OddJournalTest, FailsTheWriteAndTheCheckNamingIt) {
  const std::string journal = State() + "/" + JournalName("kelto.ini", Identity());
  GetParam().arrange(journal);
  EXPECT_FALSE(Write("Port", "1234"));
  EXPECT_EQ(TakeFailureCause().text, "cannot read '" + journal + "': " + GetParam().reason);
  EXPECT_EQ(File(), kSeed);
  const ProfileFileRead read = ReadProfileFile(dir_.Dos("kelto.ini"));
  EXPECT_EQ(read.result, ProfileFileRead::Result::kFailed);
  EXPECT_NE(read.reason.find("cannot read its undo journal " + journal), std::string::npos)
      << read.reason;
  struct stat left;
  EXPECT_EQ(lstat(journal.c_str(), &left), 0) << "left where it was";
}

INSTANTIATE_TEST_SUITE_P(Files, OddJournalTest, ::testing::ValuesIn(kOddJournalCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// Whether `fd` is open on an undo journal.
bool IsJournal(int fd) {
  char target[4096];
  const ssize_t size =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return size > 8 && std::string(target, static_cast<std::size_t>(size)).find(".journal") !=
                         std::string::npos;
}

// A journal that cannot be read may be the one that undoes a tear: neither
// the write nor the check goes on as if there were none, and it stays.
TEST_F(UndoJournalTest, JournalThatCannotBeReadFailsTheWriteAndTheCheckAndStays) {
  LeaveJournal(State(), Identity());
  const std::string torn = kPortWritten.substr(0, kSeed.size());
  dir_.WriteFile("kelto.ini", torn);
  const std::string journal = State() + "/" + JournalName("kelto.ini", Identity());
  SystemCallScript script;
  SystemCalls().pread = [](int fd, void* buffer, std::size_t size, off_t offset) -> ssize_t {
    if (IsJournal(fd)) {
      errno = EIO;
      return -1;
    }
    return pread(fd, buffer, size, offset);
  };
  EXPECT_FALSE(Write("Rotate", "0"));
  const std::string cause = TakeFailureCause().text;
  EXPECT_EQ(cause.rfind("cannot read '" + journal + "': Input/output error", 0), 0u) << cause;
  const ProfileFileRead read = ReadProfileFile(dir_.Dos("kelto.ini"));
  EXPECT_EQ(read.result, ProfileFileRead::Result::kFailed);
  EXPECT_EQ(File(), torn);
  EXPECT_EQ(Journals(), std::vector<std::string>{journal});
}

TEST_F(UndoJournalTest, JournalThatCannotBeRetiredFailsTheWriteNamingIt) {
  LeaveJournal(State(), Identity());  // the file holds its old bytes: done with
  const std::string journal = State() + "/" + JournalName("kelto.ini", Identity());
  SystemCallScript script;
  SystemCalls().unlinkat = [](int dirFd, const char* path, int flags) {
    if (std::string(path).find(".journal") != std::string::npos) {
      errno = EACCES;
      return -1;
    }
    return unlinkat(dirFd, path, flags);
  };
  EXPECT_FALSE(Write("Port", "1234"));
  const std::string cause = TakeFailureCause().text;
  EXPECT_EQ(cause.rfind("cannot remove '" + journal + "': Permission denied", 0), 0u) << cause;
  EXPECT_EQ(File(), kSeed);
}

// One journal a run: its name synced on the first edit, then for each edit
// its record's sync and the file's, and the commit's sync of the file; the
// commit removes it.
TEST_F(UndoJournalTest, RunOfEditsSyncsEachRecordAndTheFileAndTheJournalsNameOnce) {
  SystemCallScript script;
  ASSERT_TRUE(Write("Port", "1234"));
  ASSERT_TRUE(Write("Baud Rate", "4"));
  ASSERT_TRUE(Write("Rotate", "0"));
  ASSERT_TRUE(Commit());
  EXPECT_EQ(script.Count(SystemCall::kFsync) + script.Count(SystemCall::kFdatasync), 8);
  EXPECT_EQ(script.Count(SystemCall::kFsync), 2);  // the journal's name, the commit
  // Each edit's record is durable before the edit's first byte.
  const std::vector<SystemCall>& calls = script.Calls();
  int writes = 0;
  for (auto call = calls.begin(); call != calls.end(); ++call) {
    if (*call != SystemCall::kPwritev || writes++ % 2 != 0) continue;
    const auto edit = std::find(call + 1, calls.end(), SystemCall::kPwritev);
    EXPECT_NE(std::find(call, edit, SystemCall::kFdatasync), edit) << "record " << writes / 2;
  }
  EXPECT_EQ(writes, 6);
  EXPECT_EQ(File(),
            "[Plotter Settings]\r\nPort=1234\r\nBaud Rate=4\r\nRotate=0\r\n"
            "[Recent Files]\r\nFile1=a.plt\r\n");
  EXPECT_TRUE(Leftovers().empty()) << Leftovers()[0];
}

// The edits have landed when the commit comes: a journal it cannot remove
// holds no unfinished edit, which no reader takes for a tear, and says so.
TEST_F(UndoJournalTest, JournalTheCommitCannotRemoveIsNamedAndHarmless) {
  ASSERT_TRUE(Write("Port", "1234"));
  const std::string journal = State() + "/" + JournalName("kelto.ini", Identity());
  SystemCallScript script;
  SystemCalls().unlinkat = [](int, const char*, int) {
    errno = EROFS;
    return -1;
  };
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Commit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "plotter-setup: cannot remove the undo journal '" + journal +
                "' (Read-only file system); it records no unfinished edit, and the next run "
                "removes it\n");
  EXPECT_EQ(ReadProfileFile(dir_.Dos("kelto.ini")).result, ProfileFileRead::Result::kRead);
}

}  // namespace
