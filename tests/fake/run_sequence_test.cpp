#include "app/run_sequence.h"

#include <string>
#include <vector>

#include "tests/fake/fake_fixture.h"
#include "tests/support/expected_profile.h"
#include "runtime/uncaught_error.h"

namespace {

using Calls = std::vector<std::string>;

const char kPath[] = "C:\\WINDOWS\\System\\kelto.ini";

class RunSequenceTest : public FakeWin32Test {
 protected:
  void SetUp() override {
    FakeWin32Test::SetUp();
    fake.attributes["C:\\WINDOWS\\System\\"] = FILE_ATTRIBUTE_DIRECTORY;
  }
  /// The whole process as the entry point runs it.
  int Run() { return RunWithDefaultErrorHandling(RunPlotterSetup); }
  static Calls Writes(int count) {
    Calls calls;
    for (int i = 0; i < count; ++i) {
      calls.push_back("WritePrivateProfileStringA(" +
                      std::string(kExpectedProfile[i].key) + ")");
    }
    return calls;
  }
};

TEST_F(RunSequenceTest, NoEndsTheRunAfterTheQuestion) {
  fake.boxAnswers = {IDNO};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fake.calls, Calls{"MessageBoxA(Configure Plotter)"});
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].text, "Automatically Configure Plotter to Velorim-415?");
  EXPECT_EQ(fake.boxes[0].type, static_cast<UINT>(MB_YESNO));
  EXPECT_FALSE(fake.boxes[0].hasOwner);
}

// Only IDNO stops: Yes and a box that failed (0) both go on to write.
class AnswerTest : public RunSequenceTest,
                   public ::testing::WithParamInterface<int> {};

TEST_P(AnswerTest, AnythingButNoWritesTheProfileThenReports) {
  fake.boxAnswers = {GetParam(), IDOK};
  EXPECT_EQ(Run(), 0);

  Calls expected = {"MessageBoxA(Configure Plotter)", "GetWindowsDirectoryA(255)",
                    "GetFileAttributesA(C:\\WINDOWS\\System\\)"};
  for (const auto& write : Writes(21)) expected.push_back(write);
  expected.push_back("Flush(" + std::string(kPath) + ")");
  expected.push_back("MessageBoxA(Opertation complete)");  // sic
  EXPECT_EQ(fake.calls, expected);

  for (const auto& write : fake.writes) {
    EXPECT_EQ(write.section, "Plotter Settings");
    EXPECT_EQ(write.path, kPath);
  }
  ASSERT_EQ(fake.boxes.size(), 2u);
  EXPECT_EQ(fake.boxes[1].text, "Settings applied");
  EXPECT_EQ(fake.boxes[1].type, static_cast<UINT>(MB_OK));
  EXPECT_FALSE(fake.boxes[1].hasOwner);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::Values(IDYES, 0, IDOK));

// A refused write ends the run at once: later entries, the flush and the
// notice never happen, and the error box reports the path.
class FailedWriteTest : public RunSequenceTest,
                        public ::testing::WithParamInterface<int> {};

TEST_P(FailedWriteTest, StopsAtTheRefusedWriteAndReportsIt) {
  const int failing = GetParam();
  fake.boxAnswers = {IDYES, IDOK};
  fake.failingWrite = failing;
  EXPECT_EQ(Run(), 1);

  Calls expected = {"MessageBoxA(Configure Plotter)", "GetWindowsDirectoryA(255)",
                    "GetFileAttributesA(C:\\WINDOWS\\System\\)"};
  for (const auto& write : Writes(failing)) expected.push_back(write);
  expected.push_back("OfferToSystemErrorFilter");
  expected.push_back("MessageBoxA(Application Error)");
  EXPECT_EQ(fake.calls, expected);

  ASSERT_EQ(fake.boxes.size(), 2u);
  EXPECT_EQ(fake.boxes[1].text,
            "Exception EIniFileException in module PLOTTER.EXE at 00001234.\r\n"
            "Unable to write to C:\\WINDOWS\\System\\kelto.ini.\r\n");
  EXPECT_EQ(fake.boxes[1].type,
            static_cast<UINT>(MB_OK | MB_ICONERROR | MB_TASKMODAL));
  EXPECT_FALSE(fake.boxes[1].hasOwner);
}

INSTANTIATE_TEST_SUITE_P(Entries, FailedWriteTest, ::testing::Values(1, 11, 21));

// A commit that fails after the 21st write: the POSIX stand-in's says the
// writes may not be on disk, and the run fails as after a refused write; on
// Windows it goes unnoticed, as Wine answers FALSE to every commit.
TEST_F(RunSequenceTest, FailedCommitFailsTheRunWhereThePlatformSaysItMatters) {
  fake.boxAnswers = {IDYES, IDOK};
  fake.failingCommit = true;
  Calls expected = {"MessageBoxA(Configure Plotter)", "GetWindowsDirectoryA(255)",
                    "GetFileAttributesA(C:\\WINDOWS\\System\\)"};
  for (const auto& write : Writes(21)) expected.push_back(write);
  expected.push_back("Flush(" + std::string(kPath) + ")");
  if (kProfileCommitFailureFails) {
    EXPECT_EQ(Run(), 1);
    expected.push_back("OfferToSystemErrorFilter");
    expected.push_back("MessageBoxA(Application Error)");
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[1].text,
              "Exception EIniFileException in module PLOTTER.EXE at 00001234.\r\n"
              "Unable to write to C:\\WINDOWS\\System\\kelto.ini.\r\n");
  } else {
    EXPECT_EQ(Run(), 0);
    expected.push_back("MessageBoxA(" + std::string(kNoticeCaption) + ")");
  }
  EXPECT_EQ(fake.calls, expected);
}

}  // namespace
