#include "app/posix/unified_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// Lines "1\n" to "n\n".
std::string Numbers(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\n";
  return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

struct DiffCase {
  const char* name;
  std::string before;
  std::string after;
  std::string hunks;  // the expected output after the two header lines
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

// Each expected text is what GNU diff -u prints for the same two files.
const DiffCase kDiffCases[] = {
    {"Equal", Numbers(5), Numbers(5), ""},
    {"OneLineChanged", Numbers(9), Replaced(Numbers(9), "5\n", "five\n"),
     "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
    {"AtTheStart", Numbers(5), Replaced(Numbers(5), "1\n", "one\n"),
     "@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n"},
    {"AddedAtTheEnd", Numbers(4), Numbers(4) + "x\ny\n", "@@ -2,3 +2,5 @@\n 2\n 3\n 4\n+x\n+y\n"},
    {"FromNothing", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
    {"ToNothing", "a\n", "", "@@ -1 +0,0 @@\n-a\n"},
    {"ChangesSixApartShareAHunk", Numbers(12),
     Replaced(Replaced(Numbers(12), "3\n", "c\n"), "10\n", "j\n"),
     "@@ -1,12 +1,12 @@\n 1\n 2\n-3\n+c\n 4\n 5\n 6\n 7\n 8\n 9\n-10\n+j\n 11\n 12\n"},
    {"ChangesSevenApartDoNot", Numbers(13),
     Replaced(Replaced(Numbers(13), "2\n", "b\n"), "10\n", "j\n"),
     "@@ -1,5 +1,5 @@\n 1\n-2\n+b\n 3\n 4\n 5\n@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+j\n 11\n 12\n 13\n"},
    {"RunRemovedThenAdded", "a\nb\nc\nd\n", "a\nx\ny\nd\n",
     "@@ -1,4 +1,4 @@\n a\n-b\n-c\n+x\n+y\n d\n"},
    {"LastLineWithoutLf", "a\nb", "a\nc",
     "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
    {"LfAddedToTheLastLine", "a\nb", "a\nb\nc\n",
     "@@ -1,2 +1,3 @@\n a\n-b\n\\ No newline at end of file\n+b\n+c\n"},
    {"CrLfKept", "k=1\r\nj=2\r\n", "k=3\r\nj=2\r\n", "@@ -1,2 +1,2 @@\n-k=1\r\n+k=3\r\n j=2\r\n"},
};

class UnifiedDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(UnifiedDiffTest, PrintsWhatDiffUPrints) {
  const DiffCase& c = GetParam();
  const std::string headers = c.hunks.empty() ? "" : "--- a/f\n+++ b/f\n";
  EXPECT_EQ(UnifiedDiff(c.before, c.after, "a/f", "b/f"), headers + c.hunks);
}

INSTANTIATE_TEST_SUITE_P(Table, UnifiedDiffTest, ::testing::ValuesIn(kDiffCases),
                         [](const auto& info) { return info.param.name; });

// 21 changed lines of a file of 200,000 lines, far apart: the search
// must not grow with the file's length squared.
TEST(UnifiedDiffTest, FewChangesInALongFileStayCheap) {
  const std::string before = Numbers(200000);
  std::string after = before;
  for (int i = 1; i <= 21; ++i) {
    const std::string line = "\n" + std::to_string(i * 9000) + "\n";
    after.replace(after.find(line), line.size(), "\nchanged " + std::to_string(i) + "\n");
  }
  const std::string diff = UnifiedDiff(before, after, "a", "b");
  std::size_t hunks = 0;
  for (std::size_t at = 0; (at = diff.find("\n@@ ", at)) != std::string::npos; ++at) ++hunks;
  EXPECT_EQ(hunks, 21u);
}

}  // namespace
