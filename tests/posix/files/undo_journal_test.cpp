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
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/posix/files/profile_reading.h"
#include "platform/posix/files/system_calls.h"
#include "platform/posix/last_error.h"
#include "platform/win32_api.h"
#include "tests/posix/files/kelto_ini_test.h"
#include "tests/posix/files/system_call_script.h"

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
  /// The journals in the Wine prefix's folder.
  std::vector<std::string> Journals() const {
    std::vector<std::string> found;
    const std::string command = "ls -A '" + prefix_ + "' | grep '\\.journal$'";
    if (FILE* list = popen(command.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, list)) found.emplace_back(line);
      pclose(list);
    }
    return found;
  }
  FileIdentity Identity() const {
    struct stat info;
    EXPECT_EQ(stat(dir_.Native("kelto.ini").c_str(), &info), 0);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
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
    EXPECT_NE(cause.find("the file may be damaged; its old bytes are kept in " + prefix_ +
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

/// Leaves the journal of a Port edit, as a crash after its write would.
void LeaveJournal(const std::string& prefix, const std::string& name, FileIdentity identity) {
  const int dir = open(prefix.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(KeepJournal(dir, JournalName(name, identity),
                        RecordEdit(identity, kSeed, 25, kPortWritten.substr(25))),
            0);
  close(dir);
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
  LeaveJournal(prefix_, "kelto.ini", Identity());
  // The new line written over the old, the rest not yet moved.
  const std::string torn =
      "[Plotter Settings]\r\nPort=1234\r\nBaud Rate=12345\r\n[Recent Files]\r\nFile1=a.";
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
  LeaveJournal(prefix_, "kelto.ini", Identity());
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
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0) {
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

}  // namespace
