// The undo journal's record: it survives encoding whole, a journal cut
// short or changed anywhere is refused, and a record tells apart a file
// untouched, edited whole, torn between the two, rewritten by another
// program, and another file.
#include "platform/posix/files/journal_record.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const FileIdentity kFile{0x801, 123456};
const std::string kOld = "[Plotter Settings]\r\nPort=1\r\n[Window]\r\nLeft=10\r\n";
// Port=1 becomes Port=3 plus a new key: the edit starts at byte 25.
const std::string kNew = "[Plotter Settings]\r\nPort=3\r\nRTS=1\r\n[Window]\r\nLeft=10\r\n";
constexpr std::size_t kAt = 25;

const std::string kInserted = kNew.substr(kAt);  // the edit's new bytes, to the end

JournalRecord Record() { return RecordEdit(kFile, kOld, kAt, kInserted); }

/// The journal file of `record`.
std::string Journal(const JournalRecord& record) { return JournalBytes(record); }

TEST(JournalRecordTest, KeepsTheOldBytesFromTheEditsOffset) {
  const JournalRecord record = Record();
  EXPECT_EQ(record.oldBytes, "1\r\n[Window]\r\nLeft=10\r\n");
  EXPECT_EQ(record.oldSize, 47u);
  EXPECT_EQ(record.newSize, 54u);
}

TEST(JournalRecordTest, ParsesWhatItEncodes) {
  for (const std::size_t at : {std::size_t{0}, kAt, kOld.size()}) {
    const std::string inserted = kNew.substr(at);
    const JournalRecord record = RecordEdit(kFile, kOld, at, inserted);
    const std::string journal = Journal(record);
    const auto parsed = ParseJournal(journal);
    ASSERT_TRUE(parsed) << at;
    EXPECT_EQ(parsed->file.device, kFile.device);
    EXPECT_EQ(parsed->file.inode, kFile.inode);
    EXPECT_EQ(parsed->at, at);
    EXPECT_EQ(parsed->oldSize, record.oldSize);
    EXPECT_EQ(parsed->newSize, record.newSize);
    EXPECT_EQ(parsed->before, record.before);
    EXPECT_EQ(parsed->kept, record.kept);
    EXPECT_EQ(parsed->removed, record.removed);
    EXPECT_EQ(parsed->oldBytes, record.oldBytes);
    EXPECT_EQ(parsed->inserted, record.inserted);
  }
}

TEST(JournalRecordTest, RefusesAJournalCutShortOrChangedAnywhere) {
  const std::string journal = Journal(Record());
  EXPECT_FALSE(ParseJournal(""));
  for (std::size_t size = 0; size < journal.size(); ++size) {
    EXPECT_FALSE(ParseJournal(journal.substr(0, size))) << "cut to " << size;
  }
  for (std::size_t i = 0; i < journal.size(); ++i) {
    std::string changed = journal;
    changed[i] = static_cast<char>(changed[i] ^ 0x20);
    EXPECT_FALSE(ParseJournal(changed)) << "byte " << i << " changed";
  }
  // The journal is written over, never cut: what follows a record is an
  // earlier one's end.
  EXPECT_TRUE(ParseJournal(journal + "x")) << "a longer record's last byte after it";
}

TEST(JournalRecordTest, ChecksumTellsApartBytesThatDifferAnywhere) {
  const std::string page(4096, 'a');
  std::string other = page;
  other[4095] = 'b';
  EXPECT_NE(JournalChecksum(page), JournalChecksum(other));
  other = page;
  other[7] = 'b';  // the last byte of the first word
  EXPECT_NE(JournalChecksum(page), JournalChecksum(other));
  EXPECT_NE(JournalChecksum(""), JournalChecksum(std::string(1, '\0')));
  EXPECT_NE(JournalChecksum(std::string(8, '\0')), JournalChecksum(std::string(16, '\0')));
}

// A journal left by a crash is read by the next run, which may be a newer
// build: the checksum's values are part of the journal's format.
TEST(JournalRecordTest, ChecksumOfTwoPartsIsTheChecksumOfTheBytesJoined) {
  const std::string bytes = "[Plotter Settings]\r\nPort=1\r\n";
  EXPECT_EQ(JournalChecksum(bytes), 0x9fa62338624d6895u);
  EXPECT_EQ(JournalChecksum(""), 0x4f5da1ff84be0a54u);
  EXPECT_EQ(JournalChecksum("1234567"), 0xeebb30f0d73dc6acu);
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    EXPECT_EQ(JournalChecksum(bytes.substr(0, split), bytes.substr(split)), 0x9fa62338624d6895u)
        << "split at " << split;
  }
}

struct VerdictCase {
  const char* name;
  FileIdentity identity;
  std::string file;
  JournalVerdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

const VerdictCase kVerdictCases[] = {
    {"Untouched", kFile, kOld, JournalVerdict::kUntouched},
    {"EditedWhole", kFile, kNew, JournalVerdict::kComplete},
    // A crash leaves pages of either, and the size anywhere between.
    {"NewLineOverTheOldOnly", kFile,
     kOld.substr(0, kAt) + kInserted.substr(0, 10) + kOld.substr(kAt + 10),
     JournalVerdict::kRollBack},
    {"NewBytesShortOfTheNewSize", kFile, kNew.substr(0, 50), JournalVerdict::kRollBack},
    {"OldBytesWithTheNewSize", kFile, kOld + std::string(7, '\0'), JournalVerdict::kRollBack},
    {"CutBelowTheEdit", kFile, "[Plotter", JournalVerdict::kRewritten},
    {"RewrittenByAnotherProgram", kFile, "[Plotter Settings]\r\nBaud=1\r\n",
     JournalVerdict::kRewritten},
    {"Emptied", kFile, "", JournalVerdict::kRewritten},
    // Written since the crash: a rollback would lose what was added.
    {"AppendedToTheWholeEdit", kFile, kNew + "[Added]\r\n", JournalVerdict::kRewritten},
    {"AppendedToTheOldFile", kFile, kOld + "[A]\r\n", JournalVerdict::kRewritten},
    {"WholeEditThenAValueChanged", kFile,
     "[Plotter Settings]\r\nPort=3\r\nRTS=1\r\n[Window]\r\nLeft=99\r\n", JournalVerdict::kRewritten},
    {"OtherInode", {0x801, 123457}, kOld, JournalVerdict::kOtherFile},
    // A file born later under the same inode number.
    {"OtherBirthTime", {0x801, 123456, 1700000000, 5}, kNew.substr(0, 50),
     JournalVerdict::kOtherFile},
    // The disk mounted again after the crash: another device number.
    {"SameInodeOnAnotherDevice", {0x802, 123456}, kNew.substr(0, 50), JournalVerdict::kRollBack},
};

class JournalVerdictTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(JournalVerdictTest, JudgesTheFile) {
  EXPECT_EQ(JudgeJournal(Record(), GetParam().identity, GetParam().file), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(Files, JournalVerdictTest, testing::ValuesIn(kVerdictCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A shrinking edit's new bytes on the disk, the old size still there: the
// cut zeroed the rest of the last page before the new size was written.
TEST(JournalRecordTest, ShrinkingEditsNewBytesBeforeItsCutAreTorn) {
  const std::string inserted = kOld.substr(kAt);
  const JournalRecord shrinking = RecordEdit(kFile, kNew, kAt, inserted);
  EXPECT_EQ(JudgeJournal(shrinking, kFile, kOld + std::string(7, '\0')), JournalVerdict::kRollBack);
  EXPECT_EQ(JudgeJournal(shrinking, kFile, kOld + "[Add]\r\n"), JournalVerdict::kRewritten);
}

TEST(JournalRecordTest, RollingBackGivesTheOldFile) {
  EXPECT_EQ(RolledBack(Record(), "[Plotter Settings]\r\nPort=3\r\nRTS=1\r\n\r\nLeft=10\r\n"),
            kOld);
  EXPECT_EQ(RolledBack(Record(), kNew), kOld);
}

}  // namespace
