// What the profile-write benchmark and its scaling check share: kelto.ini
// files of a given size, the operations they time, and a peak-memory probe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

/// Writes to `path` a kelto.ini of exactly `size` bytes (at least 1 KiB) as
/// years of use leave it: CRLF lines of 10 to 75 bytes in sections of 3 to
/// 12 settings, with [Plotter Settings] half-way holding every other entry of
/// the profile under an older value, so the 21 writes both replace and add
/// keys. Streams it, never holding it whole (see PeakRssGrowth). Throws
/// std::system_error when it cannot be written.
void WriteKeltoIni(const std::string& path, std::size_t size);

/// A kelto.ini of WriteKeltoIni's making, `size` bytes. Lives in a
/// folder of its own, C:\kelto-<size>, of a scratch Wine prefix under TMPDIR
/// (or /tmp) that WINEPREFIX points at while the program runs. A pristine copy
/// beside it restores it.
class BenchFile {
 public:
  explicit BenchFile(std::size_t size);
  ~BenchFile();
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  /// kelto.ini := the pristine copy, as a new file renamed over it.
  void Restore() const;
  /// Waits until the file system has written back what is pending, so that
  /// a timed run does not pay for the write-back of its set-up.
  void Settle() const;
  /// Whether kelto.ini is the pristine copy with exactly the 21 edits applied.
  bool HoldsTheWrites() const;

  const std::size_t size;
  const std::string folder;    // native
  const std::string dos;       // kelto.ini, Windows path
  const std::string native;    // kelto.ini
  const std::string original;  // the pristine copy
};

/// The 21 writes WritePlotterProfile makes, without its closing flush.
/// Throws std::runtime_error when one is refused.
void Write21(const std::string& dosPath);

/// The least a durable write that replaces the file must do: read the file
/// into one buffer, write it to a new file beside it, sync that, rename it
/// over the old one and sync the folder, so that the new name is as durable
/// as a profile write makes it.
void CopyReplace(const std::string& nativePath);

/// The growth of the resident set over the 21 writes into a file of `size`
/// bytes, in bytes, measured in a fresh process (this program re-run):
/// VmHWM after the writes minus VmRSS before them. The file is made without
/// holding it in memory, and a first round of writes into a 1 KiB file loads
/// the code and the allocator beforehand, so the growth is the writes' own;
/// it can only overstate that, by the start-up's peak above VmRSS.
long PeakRssGrowth(std::size_t size);

/// The child side of PeakRssGrowth: when argv asks for the measurement, makes
/// it, prints the growth and returns the exit code; else nothing.
std::optional<int> RunPeakRssChild(int argc, char** argv);
