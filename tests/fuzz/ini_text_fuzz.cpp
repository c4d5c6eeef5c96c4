// Fuzz target for SetProfileString: one write of one of the 21 expected entries
// into section "Plotter Settings" of an arbitrary file.
//
// Input: byte 0 selects the entry, index = byte % 21 (so the printable byte
// '?' + i selects entry i: '?' "Default Plotter", 'B' "Port", 'S' "OverCut");
// with its high bit set, the section and key are given padded with spaces.
// The remaining bytes are the file. An empty input is ignored.
//
// Each file is read once, by a reading of its own written here from the
// rules in ini_text.h, into its sections and key entries. With
// result = SetProfileString(file, section, key, value):
//  a) FindProfileString(result, section, key) is exactly value, and so is
//     the key's first entry in the reading of result;
//  b) result is exactly file with the one edit the reading of file calls
//     for: the value part of the key's line replaced (taking "=" when the
//     line has none, and the file's line ending when it is the unterminated
//     last line); else a key line inserted after the last key line of the
//     section (its header when it has none), before the comments and blank
//     lines that follow; else a "[section]" line and a key line appended at
//     the end. Added lines end in the file's first line ending (CRLF when it
//     has none), and an unterminated line before them gets one too. UTF-16
//     files compare in code units after the mark; an odd final byte stays
//     last. Padded names are written trimmed;
//  c) writing result again changes nothing;
//  d) every other entry of every section reads the same in result as in
//     file: the readings differ by the one value or the one added entry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "ini/ini_text.h"
#include "tests/support/expected_profile.h"

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond, __LINE__))

namespace {

using std::size_t;

[[noreturn]] void Fail(const char* what, int line) {
  std::fprintf(stderr, "ini_text_fuzz.cpp:%d: check failed: %s\n", line, what);
  std::abort();
}

template <typename Char>
bool IsBreak(Char c) {
  return c == '\r' || c == '\n';
}

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A;
}

template <typename Char>
Char Fold(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

/// A file as the profile reader reads it, in code units after the mark.
template <typename Char>
struct Reading {
  using String = std::basic_string<Char>;
  /// A name in the text: trimmed of blanks, then cut at a NUL.
  struct Name {
    size_t begin, end;
  };
  struct Section {
    Name name;
    size_t insertAt;  // after its last key line, or its header
    bool insertAfterUnterminated;
  };
  struct Entry {
    size_t section;  // index into sections
    Name name;
    size_t valueBegin, valueEnd;
    bool hasEquals;
    bool lastLineUnterminated;
  };

  Reading(const String& text, size_t start) : text(text), start(start) {
    for (size_t at = start; at < text.size();) {
      size_t end = at;
      while (end < text.size() && !IsBreak(text[end])) ++end;
      size_t next = end;
      if (next < text.size() && text[next] == '\r') ++next;
      if (next < text.size() && text[next] == '\n') ++next;
      ReadLine(at, end, next);
      at = next;
    }
  }

  Name NameIn(size_t begin, size_t end) const {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    for (size_t nul = begin; nul < end; ++nul) {
      if (text[nul] == 0) return {begin, nul};
    }
    return {begin, end};
  }

  /// Whether `name` spells `other` of `reading` in any ASCII case.
  bool Same(Name name, const Reading& reading, Name other) const {
    if (name.end - name.begin != other.end - other.begin) return false;
    for (size_t i = 0; i < name.end - name.begin; ++i) {
      if (Fold(text[name.begin + i]) != Fold(reading.text[other.begin + i])) return false;
    }
    return true;
  }

  bool Same(Name name, const String& other) const {
    if (name.end - name.begin != other.size()) return false;
    for (size_t i = 0; i < other.size(); ++i) {
      if (Fold(text[name.begin + i]) != Fold(other[i])) return false;
    }
    return true;
  }

  bool SameValue(size_t e, const Reading& reading, size_t other) const {
    const Entry& a = entries[e];
    const Entry& b = reading.entries[other];
    return text.compare(a.valueBegin, a.valueEnd - a.valueBegin, reading.text,
                        b.valueBegin, b.valueEnd - b.valueBegin) == 0;
  }

  void ReadLine(size_t begin, size_t end, size_t next) {
    size_t first = begin;
    while (first < end && IsBlank(text[first])) ++first;
    if (first < end && text[first] == '[') {
      size_t close = end;
      while (close > first + 1 && text[close - 1] != ']') --close;
      if (close > first + 1) {
        sections.push_back({NameIn(first + 1, close - 1), next, next == end});
        return;
      }
    }
    if (sections.empty() || first == end || text[first] == ';') return;
    size_t equals = begin;
    while (equals < end && text[equals] != '=') ++equals;
    const bool hasEquals = equals < end;
    entries.push_back({sections.size() - 1, NameIn(begin, equals),
                       hasEquals ? equals + 1 : end, end, hasEquals, next == end});
    sections.back().insertAt = next;
    sections.back().insertAfterUnterminated = next == end;
  }

  /// The first section named `name`, or sections.size().
  size_t FindSection(const String& name) const {
    size_t s = 0;
    while (s < sections.size() && !Same(sections[s].name, name)) ++s;
    return s;
  }

  /// The first entry named `key` in section `s`, or entries.size().
  size_t FindEntry(size_t s, const String& key) const {
    size_t e = 0;
    while (e < entries.size() &&
           !(entries[e].section == s && Same(entries[e].name, key))) {
      ++e;
    }
    return e;
  }

  bool HasValue(size_t e, const String& value) const {
    return text.compare(entries[e].valueBegin, entries[e].valueEnd - entries[e].valueBegin,
                        value) == 0;
  }

  String FirstLineEnding() const {
    for (size_t i = start; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        return text.substr(i, 2);
      }
      if (IsBreak(text[i])) return text.substr(i, 1);
    }
    return {'\r', '\n'};
  }

  const String& text;
  size_t start;
  std::vector<Section> sections;
  std::vector<Entry> entries;
};

/// The checks b) and d) in one code unit type; `before` and `after` are
/// the units of file and result, the mark included.
template <typename Char>
void CheckEdit(const std::basic_string<Char>& before,
               const std::basic_string<Char>& after, size_t start,
               const std::basic_string<Char>& section,
               const std::basic_string<Char>& key,
               const std::basic_string<Char>& value) {
  using String = std::basic_string<Char>;
  const Reading<Char> old(before, start);
  const String eol = old.FirstLineEnding();
  const String line = key + Char('=') + value + eol;
  const size_t s = old.FindSection(section);
  const size_t e = s < old.sections.size() ? old.FindEntry(s, key)
                                           : old.entries.size();
  String expected;
  size_t added = old.entries.size();  // where the reading of result has the key
  if (e < old.entries.size()) {
    const auto& entry = old.entries[e];
    expected = before.substr(0, entry.valueBegin) +
               (entry.hasEquals ? String() : String(1, '=')) + value +
               (entry.lastLineUnterminated ? eol : String()) +
               before.substr(entry.valueEnd);
    added = e;
  } else if (s < old.sections.size()) {
    const auto& target = old.sections[s];
    expected = before.substr(0, target.insertAt) +
               (target.insertAfterUnterminated ? eol : String()) + line +
               before.substr(target.insertAt);
    added = 0;
    while (added < old.entries.size() && old.entries[added].section <= s) ++added;
  } else {
    const bool ended = before.size() == start || IsBreak(before.back());
    expected = before + (ended ? String() : eol) + Char('[') + section + Char(']') +
               eol + line;
  }
  CHECK(after == expected);  // b)

  const Reading<Char> now(after, start);
  CHECK(now.FindEntry(now.FindSection(section), key) == added);  // a)
  CHECK(now.HasValue(added, value));
  const bool newSection = s == old.sections.size();
  CHECK(now.sections.size() == old.sections.size() + newSection);  // d)
  for (size_t i = 0; i < old.sections.size(); ++i) {
    CHECK(now.Same(now.sections[i].name, old, old.sections[i].name));
  }
  const bool newEntry = e == old.entries.size();
  CHECK(now.entries.size() == old.entries.size() + newEntry);
  for (size_t i = 0; i < now.entries.size(); ++i) {
    if (i == added) continue;
    const size_t j = newEntry && i > added ? i - 1 : i;
    CHECK(now.entries[i].section == old.entries[j].section);
    CHECK(now.Same(now.entries[i].name, old, old.entries[j].name));
    CHECK(now.SameValue(i, old, j));
  }
}

std::u16string Units(const std::string& bytes, bool bigEndian) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
  }
  return units;
}

std::u16string Widen(const std::string& s) {
  std::u16string wide;
  for (const char c : s) wide += static_cast<unsigned char>(c);
  return wide;
}

void CheckEdit(const std::string& before, const std::string& after,
               const std::string& section, const std::string& key,
               const std::string& value) {
  const bool le = before.compare(0, 2, "\xFF\xFE") == 0;
  const bool be = before.compare(0, 2, "\xFE\xFF") == 0;
  if (le || be) {
    CHECK(before.size() % 2 == after.size() % 2);
    if (before.size() % 2) CHECK(before.back() == after.back());
    CheckEdit(Units(before, be), Units(after, be), 1, Widen(section), Widen(key),
              Widen(value));
    return;
  }
  const size_t start = before.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  CheckEdit(before, after, start, section, key, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& entries = kExpectedProfile;
  const size_t index = data[0] % std::size(entries);
  const bool padded = data[0] & 0x80;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string section = kExpectedSection;
  const std::string key = entries[index].key;
  const std::string value = entries[index].value;
  const std::string givenSection = padded ? "  " + section + " " : section;
  const std::string givenKey = padded ? " " + key + "   " : key;

  const std::string result = SetProfileString(file, givenSection, givenKey, value);

  CHECK(FindProfileString(result, givenSection, givenKey) == value);  // a)
  CheckEdit(file, result, section, key, value);                       // a), b), d)
  CHECK(SetProfileString(result, givenSection, givenKey, value) == result);  // c)
  return 0;
}
