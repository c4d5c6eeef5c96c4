#include "platform/posix/terminal/terminal_answer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/unnamed_temp_file.h"

namespace {

// One reader serves several boxes: what one line did not take, the next gets.
TEST(AnswerReaderTest, LaterLinesWaitForTheirRead) {
  UnnamedTempFile in("maybe\nn\n\nlast");
  AnswerReader reader(in.fd());
  for (const char* expected : {"maybe", "n", "", "last"}) {
    const AnswerLine line = reader.ReadLine();
    EXPECT_EQ(line.read, AnswerRead::kLine) << expected;
    EXPECT_EQ(line.text, expected);
  }
  EXPECT_EQ(reader.ReadLine().read, AnswerRead::kEnd);
}

// An answer has at most 40 bytes; a longer line, ended or not, is too long.
TEST(AnswerReaderTest, KeepsFortyBytesOfALine) {
  const std::string forty(40, 'y');
  UnnamedTempFile in(forty + "\n" + forty + "z\n" + forty + "z");
  AnswerReader reader(in.fd());
  for (const AnswerRead expected : {AnswerRead::kLine, AnswerRead::kTooLong,
                                    AnswerRead::kTooLong}) {
    const AnswerLine line = reader.ReadLine();
    EXPECT_EQ(line.read, expected);
    EXPECT_EQ(line.text, forty);
  }
  EXPECT_EQ(reader.ReadLine().read, AnswerRead::kEnd);
}

// A huge line is not taken in full: after 1 MiB without a line end the input
// counts as endless, and only the first 40 bytes were kept.
TEST(AnswerReaderTest, HugeLineIsEndlessAfterOneMiB) {
  UnnamedTempFile in(std::string(20 << 20, 'y') + "\n");
  AnswerReader reader(in.fd());
  const AnswerLine line = reader.ReadLine();
  EXPECT_EQ(line.read, AnswerRead::kEndless);
  EXPECT_EQ(line.text, std::string(40, 'y'));
  EXPECT_LT(lseek(in.fd(), 0, SEEK_CUR), (1 << 20) + 4096 + 1) << "read past 1 MiB";
}

// A descriptor left non-blocking (a shell may leave a terminal so) is
// waited on, not taken for a failed input.
TEST(AnswerReaderTest, WaitsOnANonBlockingDescriptor) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!write(ends[1], "y\n", 2);
    close(ends[1]);
  });
  AnswerReader reader(ends[0]);
  const AnswerLine line = reader.ReadLine();
  writer.join();
  close(ends[0]);
  EXPECT_EQ(line.read, AnswerRead::kLine);
  EXPECT_EQ(line.text, "y");
}

}  // namespace
