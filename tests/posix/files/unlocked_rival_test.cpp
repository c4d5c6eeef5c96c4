// A program that takes no lock writes kelto.ini at each instant of a write,
// as Wine's profile writer does: it cuts the file to nothing, then writes it
// whole. The write must edit what is there, never replace a file it has not
// read, and say so when the rival's bytes could not be kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/failure_cause.h"
#include "platform/posix/files/system_calls.h"
#include "platform/win32_api.h"
#include "tests/posix/files/kelto_ini_test.h"
#include "tests/posix/files/system_call_script.h"
#include "tests/support/file_bytes.h"

namespace {

const std::string kOld = "[Other]\r\nA=1\r\n[Plotter Settings]\r\nPort=1\r\n[Tail]\r\nZ=9\r\n";
// What the rival writes: the file as it read it, with a section of its own.
const std::string kRivals = kOld + "[Rival]\r\nR=2\r\n";

/// Writes `bytes` over the file at `path` as Wine does: cut, then written.
void RewriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

/// Puts a new file holding `bytes` in the place of the file at `path`.
void ReplaceByRename(const std::string& path, const std::string& bytes) {
  const std::string made = path + ".rival";
  WriteFileBytes(made, bytes);
  ASSERT_EQ(std::rename(made.c_str(), path.c_str()), 0);
}

struct RivalCase {
  const char* name;
  bool inPlace;  // a second link makes the write edit in place
  /// Sets the rival to act at its instant, given the file's path.
  std::function<void(SystemCallScript&, const std::string& file)> arrange;
  bool written;
  std::string after;
  const char* cause;  // what the line says, where the write fails
};

void PrintTo(const RivalCase& c, std::ostream* os) { *os << c.name; }

class UnlockedRivalTest : public KeltoIniTest, public ::testing::WithParamInterface<RivalCase> {};

TEST_P(UnlockedRivalTest, KeepsWhatTheRivalWroteOrSaysItIsLost) {
  const RivalCase& c = GetParam();
  dir_.WriteFile("kelto.ini", kOld);
  if (c.inPlace) {
    ASSERT_EQ(link(dir_.Native("kelto.ini").c_str(), dir_.Native("link").c_str()), 0);
  }
  BOOL written;
  {
    SystemCallScript script;
    c.arrange(script, dir_.Native("kelto.ini"));
    written = Write();
  }
  const FailureCause cause = TakeFailureCause();
  EXPECT_EQ(written, c.written ? TRUE : FALSE) << cause.text;
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), c.after);
  if (!c.written) {
    EXPECT_NE(cause.text.find(c.cause), std::string::npos) << cause.text;
  }
}

std::string WithPort3(std::string text) {
  return text.replace(text.find("Port=1"), 6, "Port=3");
}

const RivalCase kRivalCases[] = {
    // The read meets the file cut to nothing; the rival's bytes follow.
    {"CutDuringTheRead", false,
     [](SystemCallScript& s, const std::string& file) {
       s.At(SystemCall::kPread, 1, [file] { RewriteInPlace(file, ""); });
       s.At(SystemCall::kPread, 2, [file] { RewriteInPlace(file, kRivals); });
     },
     true, WithPort3(kRivals), nullptr},
    {"CutDuringTheReadInPlace", true,
     [](SystemCallScript& s, const std::string& file) {
       s.At(SystemCall::kPread, 1, [file] { RewriteInPlace(file, ""); });
       s.At(SystemCall::kPread, 2, [file] { RewriteInPlace(file, kRivals); });
     },
     true, WithPort3(kRivals), nullptr},
    // Replaced by a file of the rival's own, renamed over the name, while
    // the copy is made: the copy must not take that file's place.
    {"ReplacedBeforeTheRename", false,
     [](SystemCallScript& s, const std::string& file) {
       s.At(SystemCall::kFsync, 1, [file] { ReplaceByRename(file, kRivals); });
     },
     true, WithPort3(kRivals), nullptr},
    // Rewritten while the copy is made: the copy is of an older file.
    {"RewrittenBeforeTheRename", false,
     [](SystemCallScript& s, const std::string& file) {
       s.At(SystemCall::kFsync, 1, [file] { RewriteInPlace(file, kRivals); });
     },
     true, WithPort3(kRivals), nullptr},
    // Written into the old file just before the copy takes its name: the
    // write is made again on what the rival wrote there.
    {"WrittenAsTheCopyLands", false,
     [](SystemCallScript& s, const std::string& file) {
       s.At(SystemCall::kRenameAt, 1, [file] { RewriteInPlace(file, kRivals); });
     },
     true, WithPort3(kRivals), nullptr},
    // Read while the rival, held after its first line, had not written the
    // rest, which it writes as the copy lands: nothing of it is lost.
    {"ReadHalfWrittenThenFinishedAsTheCopyLands", false,
     [](SystemCallScript& s, const std::string& file) {
       s.At(SystemCall::kPread, 1, [file] { RewriteInPlace(file, "[Other]\r\nA=1\r\n"); });
       s.At(SystemCall::kRenameAt, 1, [file] { RewriteInPlace(file, kRivals); });
     },
     true, WithPort3(kRivals), nullptr},
    // A rival that writes the old file each time a copy replaces it: said.
    {"WrittenAsEachCopyLands", false,
     [](SystemCallScript& s, const std::string& file) {
       for (int rename = 1; rename <= 4; ++rename) {
         s.At(SystemCall::kRenameAt, rename, [file] { RewriteInPlace(file, kRivals); });
       }
     },
     false, WithPort3(kRivals), "another program wrote it while it was being replaced"},
};

INSTANTIATE_TEST_SUITE_P(Instants, UnlockedRivalTest, ::testing::ValuesIn(kRivalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rival saves its older copy after the run's write: the commit finds
// the run's value gone, and the run fails.
TEST_F(KeltoIniTest, CommitFindsAValueTheRivalUndid) {
  dir_.WriteFile("kelto.ini", kOld);
  ASSERT_TRUE(Write());
  RewriteInPlace(dir_.Native("kelto.ini"), kRivals);
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir_.Dos("kelto.ini").c_str()));
  EXPECT_EQ(TakeFailureCause().text,
            "cannot confirm the settings written to '" + dir_.Native("kelto.ini") +
                "': another program has changed a value of this run since it was written (stop "
                "that program, then run again)");
  // A commit that finds them confirms them, blanks around them aside.
  ASSERT_TRUE(Write("Terminator", " "));
  std::string wines = kOld;
  wines.insert(wines.find("[Tail]"), "Terminator=\r\n");  // Wine's writer drops the blank
  RewriteInPlace(dir_.Native("kelto.ini"), wines);
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir_.Dos("kelto.ini").c_str()))
      << TakeFailureCause().text;
}

// The edit in place is synced when its read-back fails: it landed, and a
// read error is never another program's doing.
TEST_F(KeltoIniTest, ReadBackErrorSaysTheWriteLanded) {
  dir_.WriteFile("kelto.ini", kOld);
  ASSERT_EQ(link(dir_.Native("kelto.ini").c_str(), dir_.Native("link").c_str()), 0);
  {
    SystemCallScript script;
    script.Fail(SystemCall::kPread, 2, EIO);  // 1: the read before the edit
    EXPECT_FALSE(Write());
  }
  EXPECT_EQ(TakeFailureCause().text,
            "cannot read '" + dir_.Native("kelto.ini") +
                "' after writing it: Input/output error (the write landed, but it could not be "
                "read back; the disk may be failing)");
  EXPECT_EQ(dir_.ReadFile("kelto.ini"), WithPort3(kOld));
}

}  // namespace
