// Whole files as bytes, for tests that compare what was written.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

/// Every byte of the file at the native path `path`; "" when it cannot be
/// read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// Makes the file at `path` hold exactly `bytes`.
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
