// Implements journal_record.h: portable, no system call.
#include "platform/posix/files/journal_record.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// The journal's first bytes: which program, which layout.
constexpr std::string_view kMagic("plotter-setup\0u2", 16);
static_assert(kMagic.size() == 16);  // NoRecord() takes its place

// The record's numbers and the checksum of its old and inserted bytes.
constexpr std::size_t kFields = 12;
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
  at = std::min(at, old.size());
  const std::size_t removed = old.size() - at - std::min(rest.size(), old.size() - at);
  return {file,
          at,
          old.size(),
          at + inserted.size() + rest.size(),
          removed,
          JournalChecksum(old.substr(0, at)),
          JournalChecksum(KeptWindow(old, at)),
          old.substr(at),
          inserted};
}

std::string JournalHeader(const JournalRecord& record) {
  std::string out(kMagic);
  out.reserve(kHeaderSize);
  const std::array<std::uint64_t, kFields> fields = {
      record.file.device,
      record.file.inode,
      static_cast<std::uint64_t>(record.file.birthSeconds),
      record.file.birthNanoseconds,
      record.at,
      record.oldSize,
      record.newSize,
      record.removed,
      record.inserted.size(),
      record.kept,
      record.before,
      JournalChecksum(record.oldBytes, record.inserted)};
  for (const std::uint64_t field : fields) PutNumber(&out, field);
  PutNumber(&out, JournalChecksum(out));
  return out;
}

std::string JournalBytes(const JournalRecord& record) {
  std::string out = JournalHeader(record);
  out.reserve(out.size() + record.oldBytes.size() + record.inserted.size());
  return out.append(record.oldBytes).append(record.inserted);
}

std::string_view NoRecord() { return std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16); }

bool HoldsNoRecord(std::string_view journal) {
  return journal.empty() || journal.substr(0, NoRecord().size()) == NoRecord();
}

std::optional<JournalRecord> ParseJournal(std::string_view journal) {
  if (journal.size() < kHeaderSize || journal.substr(0, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  const std::size_t sumAt = kHeaderSize - 8;
  if (GetNumber(journal, sumAt) != JournalChecksum(journal.substr(0, sumAt))) return std::nullopt;
  std::array<std::uint64_t, kFields> fields;
  for (std::size_t i = 0; i < kFields; ++i) fields[i] = GetNumber(journal, kMagic.size() + 8 * i);
  if (fields[3] >= 1000000000) return std::nullopt;
  JournalRecord record{{fields[0], fields[1], static_cast<std::int64_t>(fields[2]),
                        static_cast<std::uint32_t>(fields[3])},
                       fields[4], fields[5], fields[6], fields[7], fields[9], fields[10], {}, {}};
  std::string_view body = journal.substr(kHeaderSize);
  const std::uint64_t insertedSize = fields[8];
  // Each number is checked against the others before it is used, in an
  // order that no sum can overflow. What follows the record is an earlier,
  // longer one's end: the journal is written over, never cut.
  if (record.at > record.oldSize || record.removed > record.oldSize - record.at ||
      insertedSize > body.size() || body.size() - insertedSize < record.oldSize - record.at) {
    return std::nullopt;
  }
  body = body.substr(0, record.oldSize - record.at + insertedSize);
  if (record.newSize != record.oldSize - record.removed + insertedSize ||
      JournalChecksum(body.substr(0, body.size() - insertedSize),
                      body.substr(body.size() - insertedSize)) != fields[11]) {
    return std::nullopt;
  }
  record.oldBytes = body.substr(0, body.size() - insertedSize);
  record.inserted = body.substr(body.size() - insertedSize);
  return record;
}

JournalVerdict JudgeJournal(const JournalRecord& record, FileIdentity identity,
                            std::string_view file) {
  if (!record.file.SameFile(identity)) return JournalVerdict::kOtherFile;
  // The edit never changes a byte before `at`, nor cuts the file below it.
  const auto at = static_cast<std::size_t>(record.at);
  if (file.size() < at || JournalChecksum(file.substr(0, at)) != record.kept) {
    return JournalVerdict::kRewritten;
  }
  const std::string_view tail = file.substr(at);
  const std::string_view old = record.oldBytes;
  const std::string_view kept = old.substr(static_cast<std::size_t>(record.removed));
  if (file.size() == record.oldSize && tail == old) return JournalVerdict::kUntouched;
  if (file.size() == record.newSize && tail.substr(0, record.inserted.size()) == record.inserted &&
      tail.substr(record.inserted.size()) == kept) {
    return JournalVerdict::kComplete;
  }
  if (file.size() < std::min(record.oldSize, record.newSize) ||
      file.size() > std::max(record.oldSize, record.newSize)) {
    return JournalVerdict::kRewritten;
  }
  // A crash leaves each page the old file's or the new file's, and zeros
  // past either end: past the old end, a page not yet written reads as the
  // zeros that reserving the growth put there; past the new end, the cut
  // zeroes the rest of its last page, which may reach the disk before the
  // new size does. Any other byte is a later write's, which a rollback
  // would lose.
  const std::size_t newTail = static_cast<std::size_t>(record.newSize) - at;
  const std::size_t zerosFrom = std::min(old.size(), newTail);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '\0' && i >= zerosFrom) continue;
    if (i < old.size() && tail[i] == old[i]) continue;
    if (i >= newTail) return JournalVerdict::kRewritten;
    const std::size_t inserted = record.inserted.size();
    const char newByte = i < inserted ? record.inserted[i] : kept[i - inserted];
    if (tail[i] != newByte) return JournalVerdict::kRewritten;
  }
  return JournalVerdict::kRollBack;
}

std::string RolledBack(const JournalRecord& record, std::string_view file) {
  return std::string(file.substr(0, record.at)).append(record.oldBytes);
}
