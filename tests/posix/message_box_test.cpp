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

namespace {

/// An unnamed temporary file: what a box reads its answers from, or writes
/// itself to.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes = "") : file_(std::tmpfile(), std::fclose) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
    std::fflush(file_.get());
    lseek(fd(), 0, SEEK_SET);
  }
  int fd() const { return fileno(file_.get()); }
  std::string Bytes() const {
    std::string bytes;
    char chunk[4096];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd(), chunk, sizeof chunk, at);
      if (got <= 0) return bytes;
      bytes.append(chunk, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  std::unique_ptr<FILE, int (*)(FILE*)> file_;
};

/// Asks one box of text "Text?" and caption "Caption" with `input` as the
/// answers; stores what it showed in `shown`.
int Ask(const std::string& input, UINT type, bool interactive, std::string* shown) {
  TempFile in(input), out;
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
    {"maybe\nn\n", MB_YESNO, false, IDNO, "[Yes] No > maybe\nPlease answer y or n.\n[Yes] No > n\n"},
    {"ye\nnope\ny es\n", MB_YESNO, false, IDNO, "y es\nPlease answer y or n.\n[Yes] No > \nNo (end of input)\n"},
    {"maybe\n", MB_YESNO, false, IDNO, "maybe\nPlease answer y or n.\n[Yes] No > \nNo (end of input)\n"},
    {"maybe", MB_YESNO, false, IDNO, "No (end of input)"},
    {"", MB_YESNO, false, IDNO, "[Yes] No > \nNo (end of input)\n"},
    {"", MB_YESNO, true, IDNO, "[Yes] No > \nNo (end of input)\n"},
    {kLongLine + "\n", MB_YESNO, false, IDNO, "...\nPlease answer y or n.\n[Yes] No > \nNo (end of input)\n"},
    {kLongLine + "\ny\n", MB_YESNO, false, IDYES, "...\nPlease answer y or n.\n[Yes] No > y\n"},
    {std::string(kLongestAnswer, 'y') + "\n", MB_YESNO, false, IDNO, "No (end of input)"},
    {"\n", MB_YESNO | MB_DEFBUTTON2, false, IDNO, "Yes [No] > "},
    {"", MB_YESNOCANCEL, false, IDCANCEL, "Cancel (end of input)"},
    {"", MB_ABORTRETRYIGNORE, false, IDABORT, "Abort (end of input)"},
    {"", MB_OK, false, IDOK, "[OK] \n"},
    {"\n", MB_OK, true, IDOK, "[OK] > "},
    {"", MB_OK, true, IDOK, "[OK] > \nOK (end of input)\n"},
    // OK is a notice's only button: any line takes it.
    {"q\n", MB_OK, true, IDOK, "[OK] > "},
    {"x\nmore\n", MB_OK, true, IDOK, "[OK] > "},
    {kLongLine + "\n", MB_OK, true, IDOK, "[OK] > "},
    {"x\n", MB_YESNOCANCEL, false, IDCANCEL, "x\nPlease answer y, n or c.\n"},
    {"c\n", MB_RETRYCANCEL, false, IDCANCEL, "[Retry] Cancel > "},
    {"\x1b[2J\x1b]0;owned\x07\n", MB_YESNO, false, IDNO,
     "> \\x1B[2J\\x1B]0;owned\\x07\nPlease answer y or n.\n[Yes] No > "},
    {"y\\es\xff\n", MB_YESNO, false, IDNO, "> y\\\\es\\xFF\n"},
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.input.substr(0, 20)) << " type " << c.type
      << (c.interactive ? " interactive" : "");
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

TEST(AskOnTerminalTest, ShowsCrLfTextAsLines) {
  TempFile in, out;
  AnswerReader reader(in.fd());
  AskOnTerminal(reader, out.fd(), "one.\r\ntwo.\r\n", "C", MB_OK, false);
  EXPECT_EQ(out.Bytes(), "== C ==\none.\ntwo.\n[OK] \n");
}

TEST(AskOnTerminalTest, HugeLineIsNeitherAnAnswerNorShownInFull) {
  std::string shown;
  EXPECT_EQ(Ask(std::string(20 << 20, 'y') + "\n", MB_YESNO, false, &shown), IDNO);
  EXPECT_LT(shown.size(), 200u);
}

TEST(AskOnTerminalTest, EndlessLineEndsTheBox) {
  std::string shown;
  EXPECT_EQ(Ask(std::string(kLongestSkip + 1, '\0'), MB_YESNO, false, &shown), IDNO);
  EXPECT_NE(shown.find("No (no line end in 1 MiB of input)\n"), std::string::npos) << shown;
}

// An input that fails says why in the words of its error.
TEST(AskOnTerminalTest, UnreadableInputAnswersNoAndSaysWhy) {
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  TempFile out;
  AnswerReader fromDirectory(directory);
  EXPECT_EQ(AskOnTerminal(fromDirectory, out.fd(), "Text?", "Caption", MB_YESNO, false), IDNO);
  close(directory);
  EXPECT_NE(out.Bytes().find("No (the input cannot be read: Is a directory)\n"),
            std::string::npos) << out.Bytes();

  TempFile closedOut;
  AnswerReader fromClosed(-1);
  EXPECT_EQ(AskOnTerminal(fromClosed, closedOut.fd(), "Text?", "Caption", MB_OK, true), IDOK);
  EXPECT_NE(closedOut.Bytes().find("OK (the input cannot be read: Bad file descriptor)\n"),
            std::string::npos) << closedOut.Bytes();
}

TEST(AskOnTerminalTest, FailedWritesChangeNoAnswer) {
  TempFile in("n\n");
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
    TempFile in(c.input), out;
    AnswerReader reader(in.fd());
    BoxOutcome outcome{"stale", 1};
    AskOnTerminal(reader, out.fd(), "Text?", "Caption", c.type, c.interactive, &outcome);
    EXPECT_EQ(outcome.noAnswer, c.noAnswer) << c.input;
    EXPECT_EQ(outcome.outputError, 0) << c.input;
  }
  TempFile in("n\n");
  AnswerReader reader(in.fd());
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  BoxOutcome outcome;
  EXPECT_EQ(AskOnTerminal(reader, full, "Text?", "Caption", MB_YESNO, false, &outcome), IDNO);
  close(full);
  EXPECT_EQ(outcome.outputError, ENOSPC);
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

// One reader serves several boxes: what the first did not take, the second gets.
TEST(AskOnTerminalTest, AnswersOfLaterBoxesWait) {
  TempFile in("maybe\nn\n\n"), out;
  AnswerReader reader(in.fd());
  EXPECT_EQ(AskOnTerminal(reader, out.fd(), "Text?", "Caption", MB_YESNO, false), IDNO);
  EXPECT_EQ(AskOnTerminal(reader, out.fd(), "Text?", "Caption", MB_YESNO, false), IDYES);
}

}  // namespace
