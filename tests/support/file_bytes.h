// Whole files as bytes, for tests that compare what was written.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

/// Every byte of the regular file at the native path `path`, read in one
/// call into a buffer of the file's size; "" when it is no regular file or
/// cannot be read. Tests compare files of a hundred MiB and more this way,
/// so it must cost no more than the copy out of the kernel.
inline std::string ReadFileBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

/// Makes the file at `path` hold exactly `bytes`.
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
