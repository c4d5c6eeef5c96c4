#include "platform/posix/terminal/terminal_box.h"

#include <gtest/gtest.h>

#include <clocale>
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

// What the locale calls printable is shown as typed; every other byte, and
// a byte that starts no character of its encoding, as \xHH.
TEST(PrintableTest, ShowsTheLocalesPrintableCharacters) {
  const struct {
    const char* locale;
    std::string text, shown;
  } cases[] = {
      {"C", "plain \\ text", "plain \\\\ text"},
      {"C", "\x1B[2J\x7F", "\\x1B[2J\\x7F"},
      {"C", "\xC3\xA9t\xC3\xA9", "\\xC3\\xA9t\\xC3\\xA9"},
      {"C.UTF-8", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
      {"C.UTF-8", "\xC2\x9B" "2J", "\\xC2\\x9B" "2J"},  // C1 CSI: a control
      {"C.UTF-8", "\xC3(\xFF\xE2\x82", "\\xC3(\\xFF\\xE2\\x82"},  // broken sequences
      {"C.UTF-8", "\x1B]0;t\x07", "\\x1B]0;t\\x07"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
    EXPECT_EQ(Printable(c.text), c.shown) << c.locale << " " << c.text;
  }
  std::setlocale(LC_CTYPE, "C");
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
