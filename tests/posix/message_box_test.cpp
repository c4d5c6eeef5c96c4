#include "platform/posix/message_box.h"
#include "platform/posix/terminal/terminal_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/unnamed_temp_file.h"

namespace {

/// Asks one box of text "Text?" and caption "Caption" with `input` as the
/// answers; stores what it showed in `shown`.
int Ask(const std::string& input, UINT type, bool interactive, std::string* shown) {
  UnnamedTempFile in(input), out;
  AnswerReader reader(in.fd());
  const int answer = AskOnTerminal(reader, out.fd(), "Text?", "Caption", type, interactive);
  *shown = out.Bytes();
  return answer;
}

struct AnswerCase {
  std::string input;
  UINT type;
  bool interactive;
  int expected;
  const char* shown;  // what the box shows, besides the caption and text
};

const std::string kLongLine(41, 'y');  // one byte more than an answer may have

const AnswerCase kAnswerCases[] = {
    {"\n", MB_YESNO, false, IDYES, "[Yes] No > \n"},
    {"y\n", MB_YESNO, false, IDYES, "[Yes] No > y\n"},
    {"yEs", MB_YESNO, false, IDYES, ""},
    {" n\r\n", MB_YESNO, false, IDNO, "[Yes] No > n\n"},
    {"\tno \r\n", MB_YESNO, false, IDNO, ""},
    {" \r\n", MB_YESNO, false, IDYES, ""},
    {"maybe\nn\n", MB_YESNO, false, IDNO, "[Yes] No > maybe\nPlease answer y or n.\n[Yes] No > n\n"},
    {"ye\nnope\ny es\n", MB_YESNO, false, IDNO, "y es\nPlease answer y or n.\n[Yes] No > \nNo (end of input)\n"},
    {"maybe\n", MB_YESNO, false, IDNO, "maybe\nPlease answer y or n.\n[Yes] No > \nNo (end of input)\n"},
    {"maybe", MB_YESNO, false, IDNO, "No (end of input)"},
    {"", MB_YESNO, false, IDNO, "[Yes] No > \nNo (end of input)\n"},
    {"", MB_YESNO, true, IDNO, "[Yes] No > \nNo (end of input)\n"},
    {kLongLine + "\n", MB_YESNO, false, IDNO, "...\nPlease answer y or n.\n[Yes] No > \nNo (end of input)\n"},
    {kLongLine + "\ny\n", MB_YESNO, false, IDYES, "...\nPlease answer y or n.\n[Yes] No > y\n"},
    {std::string(40, 'y') + "\n", MB_YESNO, false, IDNO, "No (end of input)"},
    {"", MB_OK, false, IDOK, "[OK] \n"},
    {"\n", MB_OK, true, IDOK, "[OK] > "},
    {"", MB_OK, true, IDOK, "[OK] > \nOK (end of input)\n"},
    // OK is a notice's only button: any line takes it.
    {"q\n", MB_OK, true, IDOK, "[OK] > "},
    {"x\nmore\n", MB_OK, true, IDOK, "[OK] > "},
    {kLongLine + "\n", MB_OK, true, IDOK, "[OK] > "},
    {"\x1b[2J\x1b]0;owned\x07\n", MB_YESNO, false, IDNO,
     "> \\x1B[2J\\x1B]0;owned\\x07\nPlease answer y or n.\n[Yes] No > "},
    {"y\\es\xff\n", MB_YESNO, false, IDNO, "> y\\\\es\\xFF\n"},
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.input.substr(0, 20))
      << (c.input.size() > 20 ? " of " + std::to_string(c.input.size()) + " bytes" : "")
      << " type " << c.type << (c.interactive ? " interactive" : "");
}

class AskOnTerminalTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskOnTerminalTest, AnswersFromTheInput) {
  const AnswerCase& c = GetParam();
  std::string shown;
  EXPECT_EQ(Ask(c.input, c.type, c.interactive, &shown), c.expected);
  EXPECT_EQ(shown.rfind("== Caption ==\nText?\n", 0), 0u) << shown;
  EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Table, AskOnTerminalTest, ::testing::ValuesIn(kAnswerCases));

TEST(AskOnTerminalTest, EndlessLineEndsTheBox) {
  std::string shown;
  EXPECT_EQ(Ask(std::string((1 << 20) + 1, '\0'), MB_YESNO, false, &shown), IDNO);
  EXPECT_NE(shown.find("No (no line end in 1 MiB of input)\n"), std::string::npos) << shown;
}

// An input that fails says why in the words of its error.
TEST(AskOnTerminalTest, UnreadableInputAnswersNoAndSaysWhy) {
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  UnnamedTempFile out;
  AnswerReader fromDirectory(directory);
  EXPECT_EQ(AskOnTerminal(fromDirectory, out.fd(), "Text?", "Caption", MB_YESNO, false), IDNO);
  close(directory);
  EXPECT_NE(out.Bytes().find("No (the input cannot be read: Is a directory)\n"),
            std::string::npos) << out.Bytes();

  UnnamedTempFile closedOut;
  AnswerReader fromClosed(-1);
  EXPECT_EQ(AskOnTerminal(fromClosed, closedOut.fd(), "Text?", "Caption", MB_OK, true), IDOK);
  EXPECT_NE(closedOut.Bytes().find("OK (the input cannot be read: Bad file descriptor)\n"),
            std::string::npos) << closedOut.Bytes();
}

TEST(AskOnTerminalTest, FailedWritesChangeNoAnswer) {
  UnnamedTempFile in("n\n");
  AnswerReader reader(in.fd());
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(AskOnTerminal(reader, full, "Text?", "Caption", MB_YESNO, false), IDNO);
  close(full);
}

TEST(AskOnTerminalTest, TellsWhatBecameOfTheBox) {
  const struct {
    std::string input;
    UINT type;
    bool interactive;
    const char* noAnswer;
  } cases[] = {
      {"n\n", MB_YESNO, false, ""},
      {"", MB_YESNO, false, "end of input"},
      {"maybe\n", MB_YESNO, false, "end of input"},
      {"", MB_OK, true, ""},  // a notice dismissed by the end of input
  };
  for (const auto& c : cases) {
    UnnamedTempFile in(c.input), out;
    AnswerReader reader(in.fd());
    BoxOutcome outcome{"stale", 1};
    AskOnTerminal(reader, out.fd(), "Text?", "Caption", c.type, c.interactive, &outcome);
    EXPECT_EQ(outcome.noAnswer, c.noAnswer) << c.input;
    EXPECT_EQ(outcome.outputError, 0) << c.input;
  }
  UnnamedTempFile in("n\n");
  AnswerReader reader(in.fd());
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  BoxOutcome outcome;
  EXPECT_EQ(AskOnTerminal(reader, full, "Text?", "Caption", MB_YESNO, false, &outcome), IDNO);
  close(full);
  EXPECT_EQ(outcome.outputError, ENOSPC);
}

}  // namespace
