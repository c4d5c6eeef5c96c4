#include "message_box.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct AnswerCase {
  const char* input;
  UINT type;
  bool interactive;
  int expected;
  const char* prompt;  // what the box shows
};

const AnswerCase kAnswerCases[] = {
    {"\n", MB_YESNO, false, IDYES, "[Yes] No > "},
    {"n\n", MB_YESNO, false, IDNO, ""},
    {"NO\n", MB_YESNO, false, IDNO, ""},
    {"yEs\n", MB_YESNO, false, IDYES, ""},
    {"maybe\nno\n", MB_YESNO, false, IDNO, "[Yes] No > maybe\n[Yes] No > no\n"},
    {"", MB_YESNO, false, 0, ""},
    {"maybe", MB_YESNO, false, 0, ""},
    {"\n", MB_YESNO | MB_DEFBUTTON2, false, IDNO, "Yes [No] > "},
    {"", MB_OK, false, IDOK, "[OK] \n"},
    {"\n", MB_OK, true, IDOK, "[OK] > "},
    {"", MB_OK, true, 0, ""},
    {"c\n", MB_RETRYCANCEL, false, IDCANCEL, "[Retry] Cancel > "},
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.input) << " type " << c.type;
}

class AskOnTerminalTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskOnTerminalTest, AnswersFromTheInput) {
  const AnswerCase& c = GetParam();
  std::istringstream in(c.input);
  std::ostringstream out;
  EXPECT_EQ(AskOnTerminal(in, out, "Text?", "Caption", c.type, c.interactive),
            c.expected);
  EXPECT_EQ(out.str().rfind("== Caption ==\nText?\n", 0), 0u) << out.str();
  EXPECT_NE(out.str().find(c.prompt), std::string::npos) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Table, AskOnTerminalTest, ::testing::ValuesIn(kAnswerCases));

TEST(AskOnTerminalTest, ShowsCrLfTextAsLines) {
  std::istringstream in;
  std::ostringstream out;
  AskOnTerminal(in, out, "one.\r\ntwo.\r\n", "C", MB_OK, false);
  EXPECT_EQ(out.str(), "== C ==\none.\ntwo.\n[OK] \n");
}

}  // namespace
