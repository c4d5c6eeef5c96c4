// Implements terminal_answer.h over read(2), which, unlike a stream, tells
// why an input cannot be read (a directory, a closed descriptor).
#include "platform/posix/terminal/terminal_answer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool AnswerReader::Fill() {
  for (;;) {
    const ssize_t got = read(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd readable = {fd_, POLLIN, 0};
      if (poll(&readable, 1, -1) >= 0 || errno == EINTR) continue;
    }
    error_ = errno;
    return false;
  }
}

AnswerLine AnswerReader::ReadLine() {
  AnswerLine line{AnswerRead::kLine, {}, 0};
  std::size_t length = 0;  // of the whole line, kept or not
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      if (error_ != 0) {
        line.read = AnswerRead::kError;
        line.error = error_;
        error_ = 0;
      } else if (length == 0) {
        line.read = AnswerRead::kEnd;
      } else if (length > kLongestAnswer) {
        line.read = AnswerRead::kTooLong;  // a last line without its LF still counts
      }
      return line;
    }
    const char* start = buffer_ + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', available);
    const std::size_t taken =
        newline ? static_cast<const char*>(newline) - start : available;
    if (line.text.size() < kLongestAnswer) {
      line.text.append(start, std::min(taken, kLongestAnswer - line.text.size()));
    }
    length += taken;
    begin_ += newline ? taken + 1 : taken;
    if (newline) {
      if (length > kLongestAnswer) line.read = AnswerRead::kTooLong;
      return line;
    }
    if (length >= kLongestSkip) {
      line.read = AnswerRead::kEndless;
      return line;
    }
  }
}
