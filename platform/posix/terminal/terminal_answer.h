// Reading the answers to the message boxes: lines from a file descriptor,
// each cut to the length an answer can have.
#pragma once

#include <cstddef>
#include <string>

/// The longest line taken as an answer; of a longer one only this much is
/// kept, and the box asks again.
constexpr std::size_t kLongestAnswer = 40;

/// How much of one line is skipped, looking for its end, before the input
/// counts as no answers at all (an endless line, as /dev/zero gives).
constexpr std::size_t kLongestSkip = std::size_t{1} << 20;  // whole MiB: the box names them

enum class AnswerRead {
  kLine,     // a line, or the last text before the end of input
  kTooLong,  // a line longer than kLongestAnswer, skipped to its end
  kEnd,      // end of input, nothing read
  kEndless,  // kLongestSkip bytes without a line end
  kError,    // the input cannot be read; the reason in `error`
};

struct AnswerLine {
  AnswerRead read;
  std::string text;  // without its LF; at most kLongestAnswer bytes
  int error = 0;     // errno, for kError
};

/// Reads lines from `fd` through a buffer of its own, so one reader serves
/// every box of a descriptor. Retries what a signal interrupts, and waits
/// on a non-blocking descriptor instead of failing.
class AnswerReader {
 public:
  explicit AnswerReader(int fd) : fd_(fd) {}
  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;

  AnswerLine ReadLine();

 private:
  /// Refills the buffer; false at the end of input or on an error.
  bool Fill();

  int fd_;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};
