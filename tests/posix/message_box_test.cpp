#include "platform/posix/message_box.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

namespace {

struct AnswerCase {
  std::string input;
  UINT type;
  bool interactive;
  int expected;
  const char* shown;  // what the box shows, besides the caption and text
};

const std::string kLongLine(kLongestAnswer + 1, 'y');

const AnswerCase kAnswerCases[] = {
    {"\n", MB_YESNO, false, IDYES, "[Yes] No > \n"},
    {"y\n", MB_YESNO, false, IDYES, "[Yes] No > y\n"},
    {"YES\n", MB_YESNO, false, IDYES, ""},
    {"yEs", MB_YESNO, false, IDYES, ""},
    {" n\r\n", MB_YESNO, false, IDNO, "[Yes] No > n\n"},
    {"\tno \r\n", MB_YESNO, false, IDNO, ""},
    {"NO\n", MB_YESNO, false, IDNO, ""},
    {" \r\n", MB_YESNO, false, IDYES, ""},
    {"maybe\nn\n", MB_YESNO, false, IDNO, "[Yes] No > maybe\n[Yes] No > n\n"},
    {"ye\nnope\ny es\n", MB_YESNO, false, IDNO, "y es\n[Yes] No > \nNo (end of input)\n"},
    {"maybe\n", MB_YESNO, false, IDNO, "maybe\n[Yes] No > \nNo (end of input)\n"},
    {"maybe", MB_YESNO, false, IDNO, "No (end of input)"},
    {"", MB_YESNO, false, IDNO, "[Yes] No > \nNo (end of input)\n"},
    {"", MB_YESNO, true, IDNO, "[Yes] No > \nNo (end of input)\n"},
    {kLongLine + "\n", MB_YESNO, false, IDNO, "...\n[Yes] No > \nNo (end of input)\n"},
    {kLongLine + "\ny\n", MB_YESNO, false, IDYES, "...\n[Yes] No > y\n"},
    {std::string(kLongestAnswer, 'y') + "\n", MB_YESNO, false, IDNO, "No (end of input)"},
    {"\n", MB_YESNO | MB_DEFBUTTON2, false, IDNO, "Yes [No] > "},
    {"", MB_YESNOCANCEL, false, IDCANCEL, "Cancel (end of input)"},
    {"", MB_ABORTRETRYIGNORE, false, IDABORT, "Abort (end of input)"},
    {"", MB_OK, false, IDOK, "[OK] \n"},
    {"\n", MB_OK, true, IDOK, "[OK] > "},
    {"", MB_OK, true, IDOK, "[OK] > \nOK (end of input)\n"},
    {"c\n", MB_RETRYCANCEL, false, IDCANCEL, "[Retry] Cancel > "},
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.input.substr(0, 20)) << " type " << c.type
      << (c.interactive ? " interactive" : "");
}

class AskOnTerminalTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskOnTerminalTest, AnswersFromTheInput) {
  const AnswerCase& c = GetParam();
  std::istringstream in(c.input);
  std::ostringstream out;
  EXPECT_EQ(AskOnTerminal(in, out, "Text?", "Caption", c.type, c.interactive),
            c.expected);
  EXPECT_EQ(out.str().rfind("== Caption ==\nText?\n", 0), 0u) << out.str();
  EXPECT_NE(out.str().find(c.shown), std::string::npos) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Table, AskOnTerminalTest, ::testing::ValuesIn(kAnswerCases));

TEST(AskOnTerminalTest, ShowsCrLfTextAsLines) {
  std::istringstream in;
  std::ostringstream out;
  AskOnTerminal(in, out, "one.\r\ntwo.\r\n", "C", MB_OK, false);
  EXPECT_EQ(out.str(), "== C ==\none.\ntwo.\n[OK] \n");
}

TEST(AskOnTerminalTest, HugeLineIsNeitherAnAnswerNorShownInFull) {
  std::istringstream in(std::string(20 << 20, 'y') + "\n");
  std::ostringstream out;
  EXPECT_EQ(AskOnTerminal(in, out, "Text?", "Caption", MB_YESNO, false), IDNO);
  EXPECT_LT(out.str().size(), 200u);
}

TEST(AskOnTerminalTest, UnreadableInputAnswersNo) {
  std::istream in(nullptr);
  std::ostringstream out;
  EXPECT_EQ(AskOnTerminal(in, out, "Text?", "Caption", MB_YESNO, false), IDNO);
  EXPECT_NE(out.str().find("No (the input cannot be read)\n"), std::string::npos);
}

TEST(AskOnTerminalTest, FailedWritesChangeNoAnswer) {
  std::istringstream in("n\n");
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_EQ(AskOnTerminal(in, out, "Text?", "Caption", MB_YESNO, false), IDNO);
}

TEST(ProtectStandardStreamsTest, KeepsClosedDescriptorsAndDeadPipesHarmless) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        ProtectStandardStreams();
        const bool stdoutOpen = fcntl(STDOUT_FILENO, F_GETFD) != -1;
        const int file = open("/dev/null", O_RDONLY);
        int pipeEnds[2];
        const bool piped = pipe(pipeEnds) == 0;
        close(pipeEnds[0]);
        const bool writeFails = write(pipeEnds[1], "x", 1) == -1 && errno == EPIPE;
        _exit(stdoutOpen && file > STDERR_FILENO && piped && writeFails ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
