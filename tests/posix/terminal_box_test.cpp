#include "platform/posix/terminal/terminal_box.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

TEST(BoxLinesTest, ShowsCrLfAndLoneCrTextAsLines) {
  EXPECT_EQ(BoxLines("C", "one.\r\ntwo.\r\n"), "== C ==\none.\ntwo.\n");
  EXPECT_EQ(BoxLines("C", "one.\rtwo."), "== C ==\none.\ntwo.\n");
  EXPECT_EQ(BoxLines("C", ""), "== C ==\n");
}

// Nothing an answer holds reaches the terminal as a command; a backslash is
// doubled, so that "\x1B" typed is told from the byte.
TEST(PrintableTest, EscapesEveryByteButPrintableAscii) {
  EXPECT_EQ(Printable("y\\es\xff"), "y\\\\es\\xFF");
  EXPECT_EQ(Printable(std::string("\0\t\x7f~ ", 5)), "\\x00\\x09\\x7F~ ");
}

struct NameCase {
  const char* answer;
  int expected;  // 0: no button
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.answer << '"'; }

class ButtonNamedTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ButtonNamedTest, TakesANameOrItsInitialInAnyCase) {
  const std::vector<BoxButton> buttons = ButtonsOf(MB_YESNO);
  const BoxButton* button = ButtonNamed(buttons, GetParam().answer);
  EXPECT_EQ(button ? button->id : 0, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(YesNo, ButtonNamedTest,
                         ::testing::Values(NameCase{"YES", IDYES}, NameCase{"NO", IDNO},
                                           NameCase{"N", IDNO}, NameCase{"ye", 0},
                                           NameCase{"yes!", 0}, NameCase{"", 0}));

}  // namespace
