// The line a refused write gives the Linux user, for each kind of reason.
#include "platform/posix/files/write_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

struct Description {
  const char* name;
  WriteError error;
  const char* line;
};

void PrintTo(const Description& d, std::ostream* os) { *os << d.name; }

class DescribeWriteErrorTest : public ::testing::TestWithParam<Description> {};

TEST_P(DescribeWriteErrorTest, NamesTheStepTheReasonAndTheRemedy) {
  EXPECT_EQ(DescribeWriteError(GetParam().error, "/p/kelto.ini"), GetParam().line);
}

const Description kDescriptions[] = {
    {"MissingFolder", Failed(WriteStep::kOpenFolder, ENOENT),
     "cannot open the folder of '/p/kelto.ini': No such file or directory"},
    {"QuotaUsedUp", Failed(WriteStep::kWrite, EDQUOT),
     "cannot write '/p/kelto.ini': Disk quota exceeded (your disk quota is used up; free some "
     "space, then run again)"},
    {"ReadOnlyFileSystem", Failed(WriteStep::kOpen, EROFS),
     "cannot write '/p/kelto.ini': Read-only file system (its file system is mounted read-only)"},
    {"NotARegularFile", Failed(WriteStep::kOpen, WriteRefusal::kNotRegularFile),
     "cannot write '/p/kelto.ini': not a regular file (something other than a file stands in its "
     "place; move it away)"},
    {"TooLarge", Failed(WriteStep::kRead, WriteRefusal::kLargerThanMemory),
     "cannot read '/p/kelto.ini': larger than the machine's memory"},
    // A check after the write landed says so, never that the file is as it was.
    {"LookUpAfterTheWriteLanded", AfterLanding(Failed(WriteStep::kLookUp, EIO)),
     "cannot look up '/p/kelto.ini' after writing it: Input/output error (the write landed, but "
     "where its name leads could not be checked; the disk may be failing)"},
    {"CommitSyncAfterTheWritesLanded", AfterLanding(Failed(WriteStep::kSync, EIO)),
     "cannot sync '/p/kelto.ini' to disk after writing it: Input/output error (the write landed, "
     "but the last sync failed, so it may not all be on disk; the disk may be failing)"},
    // Retries that run out name what made the last attempt void.
    {"CreatedMeanwhile", Failed(WriteStep::kCreate, WriteRefusal::kCreatedMeanwhile),
     "cannot create '/p/kelto.ini': another program keeps creating it (stop that program, then "
     "run again)"},
    {"FailedFolderSyncWithFailedRestore", {WriteStep::kSyncFolder, ErrnoCode(EIO), true},
     "cannot sync the folder of '/p/kelto.ini' to disk: Input/output error (the disk may be "
     "failing; the file may be damaged)"},
};

INSTANTIATE_TEST_SUITE_P(Reasons, DescribeWriteErrorTest, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

// "/" stands for a file of root's: only looked at, never written.
TEST(DescribeWriteErrorOwnerTest, NamesTheOwnerWhoKeepsUsOut) {
  const std::string line = DescribeWriteError(Failed(WriteStep::kOpen, EACCES), "/");
  if (geteuid() == 0) {
    EXPECT_EQ(line, "cannot write '/': Permission denied");
  } else {
    EXPECT_EQ(line,
              "cannot write '/': Permission denied (the file belongs to root; ask its owner, or "
              "run as that user)");
  }
}

}  // namespace
