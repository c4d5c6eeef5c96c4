// An unnamed temporary file for one test: the input a reader takes, or the
// output a writer leaves. Removed when closed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

class UnnamedTempFile {
 public:
  /// Holds `bytes`, read from the start.
  explicit UnnamedTempFile(const std::string& bytes = "") : file_(std::tmpfile(), std::fclose) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
    std::fflush(file_.get());
    lseek(fd(), 0, SEEK_SET);
  }
  int fd() const { return fileno(file_.get()); }
  /// All it holds, wherever its offset stands.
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
