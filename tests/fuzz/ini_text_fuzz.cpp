// Fuzz target for SetProfileString: one write of one kVelorim415Profile entry
// into section "Plotter Settings" of an arbitrary file.
//
// Input: byte 0 selects the entry, index = byte % 21 (so the printable byte
// '?' + i selects entry i: '?' "Default Plotter", 'B' "Port", 'S' "OverCut");
// the remaining bytes are the file. An empty input is ignored.
//
// With result = SetProfileString(file, section, key, value):
//  a) FindProfileString(result, section, key) is exactly value;
//  b) result is file with one edit: the value part of one line replaced
//     when file had the key; else a key line inserted right after its
//     section's last key line, or a "[section]" line and key line appended
//     at the end, either after a line break added to an unterminated last
//     line. Added lines end in the file's first line ending (CRLF when it
//     has none). UTF-16 files compare in code units after the mark; an odd
//     final byte stays last;
//  c) writing result again changes nothing;
//  d) every other entry FindProfileString reads in file reads the same in
//     result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ini_text.h"
#include "plotter_profile.h"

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

char Fold(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

template <typename Char>
std::basic_string<Char> FirstLineEnding(const std::basic_string<Char>& text,
                                        size_t start) {
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      return text.substr(i, 2);
    }
    if (IsBreak(text[i])) return text.substr(i, 1);
  }
  return {'\r', '\n'};
}

// Whether `after` is `before` with the value part of one line replaced by
// `value`: the changed units lie within one line, after its first '=' (or at
// the end of a line without '=', which then takes "=value").
template <typename Char>
bool IsValueReplaced(const std::basic_string<Char>& before,
                     const std::basic_string<Char>& after, size_t start,
                     const std::basic_string<Char>& value) {
  if (after == before) return true;  // the value was there already, by a)
  const size_t n = before.size(), m = after.size();
  size_t pre = 0;
  while (pre < n && pre < m && before[pre] == after[pre]) ++pre;
  size_t suf = 0;
  while (pre + suf < n && pre + suf < m &&
         before[n - 1 - suf] == after[m - 1 - suf]) {
    ++suf;
  }
  for (size_t i = pre; i < n - suf; ++i) {
    if (IsBreak(before[i])) return false;
  }
  for (size_t i = pre; i < m - suf; ++i) {
    if (IsBreak(after[i])) return false;
  }
  size_t begin = pre;
  while (begin > start && !IsBreak(after[begin - 1])) --begin;
  size_t end = pre;
  while (end < m && !IsBreak(after[end])) ++end;
  size_t beforeEnd = pre;
  while (beforeEnd < n && !IsBreak(before[beforeEnd])) ++beforeEnd;
  size_t equals = begin;
  while (equals < end && after[equals] != '=') ++equals;
  if (equals == end || equals > pre) return false;
  // '=' added at pre: the line had none, so it must have ended there.
  if (equals == pre && beforeEnd != pre) return false;
  return after.compare(equals + 1, end - equals - 1, value) == 0;
}

template <typename Char>
bool IsBlankText(const std::basic_string<Char>& text, size_t begin, size_t end) {
  for (; begin < end; ++begin) {
    const Char c = text[begin];
    if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != 0x1A) return false;
  }
  return true;
}

// Whether a key line inserted at line start `p` (or after the unterminated
// last line, p == n) follows its section's last key line: the line before p
// is not blank (a key line or the header) and only blank lines lie between p
// and the next header or the end.
template <typename Char>
bool FollowsLastKeyLine(const std::basic_string<Char>& text, size_t start,
                        size_t p, bool lineStart) {
  if (p == start) return false;  // no header before it
  size_t end = p;
  if (lineStart) {
    --end;
    if (text[end] == '\n' && end > start && text[end - 1] == '\r') --end;
  }
  size_t begin = end;
  while (begin > start && !IsBreak(text[begin - 1])) --begin;
  if (IsBlankText(text, begin, end)) return false;
  for (size_t at = p; at < text.size();) {
    size_t first = at;
    while (first < text.size() && IsBlankText(text, first, first + 1)) ++first;
    if (first < text.size() && text[first] == '[') return true;
    if (first < text.size() && !IsBreak(text[first])) return false;
    at = first + (text.compare(first, 2, {'\r', '\n'}) == 0 ? 2 : 1);
  }
  return true;
}

// Whether `after` is `before` with a key line inserted after the section's
// last key line, or a header and key line appended, as described at the top.
template <typename Char>
bool IsLineInserted(const std::basic_string<Char>& before,
                    const std::basic_string<Char>& after, size_t start,
                    const std::basic_string<Char>& section,
                    const std::basic_string<Char>& key,
                    const std::basic_string<Char>& value) {
  using String = std::basic_string<Char>;
  const size_t n = before.size(), m = after.size();
  if (m <= n) return false;
  size_t pre = 0;
  while (pre < n && before[pre] == after[pre]) ++pre;
  size_t suf = 0;
  while (suf < n && before[n - 1 - suf] == after[m - 1 - suf]) ++suf;
  const String eol = FirstLineEnding(before, start);
  const String line = key + Char('=') + value + eol;
  const String header = Char('[') + section + Char(']') + eol;
  // Every insertion point p that leaves before[0, p) and before[p, n) intact.
  for (size_t p = n - suf; p <= pre; ++p) {
    if (p < start) continue;
    const bool lineStart =
        p == start || (IsBreak(before[p - 1]) &&
                       !(before[p - 1] == '\r' && p < n && before[p] == '\n'));
    if (!lineStart && p != n) continue;
    const String added = after.substr(p, m - n);
    const String lead = lineStart ? String() : eol;
    if (added == lead + line && FollowsLastKeyLine(before, start, p, lineStart)) {
      return true;
    }
    if (p == n && added == lead + header + line) return true;
  }
  return false;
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

template <typename Char>
bool IsAllowedEdit(const std::basic_string<Char>& before,
                   const std::basic_string<Char>& after, size_t start,
                   const std::basic_string<Char>& section,
                   const std::basic_string<Char>& key,
                   const std::basic_string<Char>& value, bool hadKey) {
  return hadKey ? IsValueReplaced(before, after, start, value)
                : IsLineInserted(before, after, start, section, key, value);
}

bool IsAllowedEdit(const std::string& before, const std::string& after,
                   const std::string& section, const std::string& key,
                   const std::string& value, bool hadKey) {
  const bool le = before.compare(0, 2, "\xFF\xFE") == 0;
  const bool be = before.compare(0, 2, "\xFE\xFF") == 0;
  if (le || be) {
    if (before.size() % 2 != after.size() % 2) return false;
    if (before.size() % 2 && before.back() != after.back()) return false;
    return IsAllowedEdit(Units(before, be), Units(after, be), 1,
                         Widen(section), Widen(key), Widen(value), hadKey);
  }
  const size_t start = before.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  return IsAllowedEdit(before, after, start, section, key, value, hadKey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& entries = kVelorim415Profile.entries;
  const size_t index = data[0] % entries.size();
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string section = kVelorim415Profile.section;
  const std::string key = entries[index].key;
  const std::string value = entries[index].value;

  const std::string result = SetProfileString(file, section, key, value);

  CHECK(FindProfileString(result, section, key) == value);
  const bool hadKey = FindProfileString(file, section, key).has_value();
  CHECK(IsAllowedEdit(file, result, section, key, value, hadKey));
  CHECK(SetProfileString(result, section, key, value) == result);
  for (const ProfileEntry& other : entries) {
    if (SameName(other.key, key)) continue;  // the key written
    const auto before = FindProfileString(file, section, other.key);
    if (before) CHECK(FindProfileString(result, section, other.key) == before);
  }
  return 0;
}
