// Implements journal_record.h: portable, no system call.
#include "platform/posix/files/journal_record.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// The journal's first bytes: which program, which layout.
constexpr std::string_view kMagic("plotter-setup\0u1", 16);
static_assert(kMagic.size() == 16);

constexpr std::size_t kFields = 8;  // the record's numbers and the old bytes' checksum
constexpr std::size_t kHeaderSize = kMagic.size() + 8 * (kFields + 1);
constexpr std::size_t kWindow = 4096;

void PutNumber(std::string* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t GetNumber(std::string_view in, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0x9e3779b97f4a7c15ULL;
  return hash ^ (hash >> 29);
}

}  // namespace

std::uint64_t JournalChecksum(std::string_view first, std::string_view second) {
  // Eight bytes a step: the edit of a large file may journal all of it.
  // Bytes are taken into `word` until it is full, so that the two parts
  // give the checksum of the bytes joined.
  std::uint64_t hash = Mix(0xcbf29ce484222325ULL, first.size() + second.size());
  char word[8];
  std::size_t filled = 0;
  for (std::string_view part : {first, second}) {
    while (!part.empty()) {
      if (filled == 0 && part.size() >= 8) {
        std::uint64_t whole;
        std::memcpy(&whole, part.data(), 8);
        hash = Mix(hash, whole);
        part.remove_prefix(8);
        continue;
      }
      const std::size_t taken = std::min(sizeof word - filled, part.size());
      std::memcpy(word + filled, part.data(), taken);
      part.remove_prefix(taken);
      filled += taken;
      if (filled == sizeof word) {
        std::uint64_t whole;
        std::memcpy(&whole, word, 8);
        hash = Mix(hash, whole);
        filled = 0;
      }
    }
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, word, filled);
  return Mix(Mix(hash, tail), filled);
}

std::size_t KeptWindowStart(std::size_t at) { return at > kWindow ? at - kWindow : 0; }

std::string_view KeptWindow(std::string_view file, std::size_t at) {
  const std::size_t end = std::min(at, file.size());
  const std::size_t start = KeptWindowStart(end);
  return file.substr(start, end - start);
}

JournalRecord RecordEdit(FileIdentity file, std::string_view old, std::size_t at,
                         std::string_view inserted, std::string_view rest) {
  return {file,
          at,
          old.size(),
          at + inserted.size() + rest.size(),
          JournalChecksum(KeptWindow(old, at)),
          JournalChecksum(inserted, rest),
          old.substr(std::min(at, old.size()))};
}

std::string JournalHeader(const JournalRecord& record) {
  std::string out(kMagic);
  out.reserve(kHeaderSize);
  const std::array<std::uint64_t, kFields> fields = {
      record.file.device, record.file.inode, record.at,    record.oldSize,
      record.newSize,     record.before,     record.after, JournalChecksum(record.oldBytes)};
  for (const std::uint64_t field : fields) PutNumber(&out, field);
  PutNumber(&out, JournalChecksum(out));
  return out;
}

std::optional<JournalRecord> ParseJournal(std::string_view journal) {
  if (journal.size() < kHeaderSize || journal.substr(0, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  const std::size_t sumAt = kHeaderSize - 8;
  if (GetNumber(journal, sumAt) != JournalChecksum(journal.substr(0, sumAt))) return std::nullopt;
  std::array<std::uint64_t, kFields> fields;
  for (std::size_t i = 0; i < kFields; ++i) fields[i] = GetNumber(journal, kMagic.size() + 8 * i);
  JournalRecord record{{fields[0], fields[1]}, fields[2], fields[3], fields[4],
                       fields[5],             fields[6], {}};
  const std::string_view oldBytes = journal.substr(kHeaderSize);
  if (record.at > record.oldSize || record.at > record.newSize ||
      oldBytes.size() != record.oldSize - record.at || JournalChecksum(oldBytes) != fields[7]) {
    return std::nullopt;
  }
  record.oldBytes = oldBytes;
  return record;
}

JournalVerdict JudgeJournal(const JournalRecord& record, FileIdentity identity,
                            std::string_view file) {
  if (!record.file.SameFile(identity)) return JournalVerdict::kOtherFile;
  // The edit never changes a byte before `at`, nor cuts the file below it.
  if (file.size() < record.at ||
      JournalChecksum(KeptWindow(file, record.at)) != record.before) {
    return JournalVerdict::kRewritten;
  }
  const std::string_view tail = file.substr(record.at);
  if (file.size() == record.oldSize && tail == record.oldBytes) return JournalVerdict::kUntouched;
  if (file.size() == record.newSize && JournalChecksum(tail) == record.after) {
    return JournalVerdict::kComplete;
  }
  return JournalVerdict::kRollBack;
}

std::string RolledBack(const JournalRecord& record, std::string_view file) {
  return std::string(file.substr(0, record.at)).append(record.oldBytes);
}
