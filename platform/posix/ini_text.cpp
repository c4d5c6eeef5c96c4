#include "ini_text.h"

#include <cstddef>

namespace {

using std::size_t;

enum class Encoding { kAnsi, kUtf8Bom, kUtf16Le, kUtf16Be };

Encoding DetectEncoding(const std::string& file) {
  if (file.compare(0, 2, "\xFF\xFE") == 0) return Encoding::kUtf16Le;
  if (file.compare(0, 2, "\xFE\xFF") == 0) return Encoding::kUtf16Be;
  if (file.compare(0, 3, "\xEF\xBB\xBF") == 0) return Encoding::kUtf8Bom;
  return Encoding::kAnsi;
}

// UTF-16 files are edited as 16-bit code units; an odd final byte is kept
// aside and put back unchanged.
std::u16string ToUnits(const std::string& bytes, bool bigEndian) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  return units;
}

std::string FromUnits(const std::u16string& units, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::u16string Widen(const std::string& ansi) {
  std::u16string wide;
  for (const char c : ansi) wide += static_cast<unsigned char>(c);
  return wide;
}

std::string Narrow(const std::u16string& wide) {
  std::string ansi;
  for (const char16_t c : wide) {
    ansi += c < 0x100 ? static_cast<char>(c) : '?';
  }
  return ansi;
}

template <typename Char>
bool IsBlank(Char c) {
  return c == ' ' || c == '\t';
}

template <typename Char>
Char FoldCase(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

struct Line {
  size_t begin;  // first character
  size_t end;    // one past the last character before the line ending
  size_t next;   // start of the following line
};

template <typename Char>
class ProfileText {
 public:
  using String = std::basic_string<Char>;

  ProfileText(const String& text, size_t start) : text_(text), start_(start) {}

  /// The line at `at`, which must be below the text's size.
  Line LineAt(size_t at) const {
    size_t end = at;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') {
      ++end;
    }
    size_t next = end;
    if (next < text_.size() && text_[next] == '\r') ++next;
    if (next < text_.size() && text_[next] == '\n') ++next;
    return {at, end, next};
  }

  /// The trimmed text of [begin, end).
  String Trimmed(size_t begin, size_t end) const {
    while (begin < end && IsBlank(text_[begin])) ++begin;
    while (end > begin && IsBlank(text_[end - 1])) --end;
    return text_.substr(begin, end - begin);
  }

  static bool SameName(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
  }

  /// Whether the line is a section header, and its name if so.
  bool IsHeader(const Line& line, String* name) const {
    size_t at = line.begin;
    while (at < line.end && IsBlank(text_[at])) ++at;
    if (at == line.end || text_[at] != '[') return false;
    size_t close = at + 1;
    while (close < line.end && text_[close] != ']') ++close;
    *name = Trimmed(at + 1, close);
    return true;
  }

  /// Where in the text the named section and key lie.
  struct Match {
    bool sectionFound = false;
    size_t insertAt = 0;       // after the section's last key line
    bool insertNeedsBreak = false;  // that line ends the file unterminated
    bool keyFound = false;
    size_t valueBegin = 0;     // after '=', or the line's end without '='
    size_t valueEnd = 0;
    bool hasEquals = false;
  };

  Match Find(const String& section, const String& key) const {
    Match match;
    bool inSection = false;
    String name;
    for (size_t at = start_; at < text_.size();) {
      const Line line = LineAt(at);
      at = line.next;
      if (IsHeader(line, &name)) {
        if (inSection) break;  // the first matching section has ended
        inSection = SameName(name, section);
        if (inSection) {
          match.sectionFound = true;
          NoteKeyLine(line, &match);
        }
        continue;
      }
      if (!inSection || Trimmed(line.begin, line.end).empty()) continue;
      NoteKeyLine(line, &match);
      size_t equals = line.begin;
      while (equals < line.end && text_[equals] != '=') ++equals;
      if (SameName(Trimmed(line.begin, equals), key)) {
        match.keyFound = true;
        match.hasEquals = equals < line.end;
        match.valueBegin = match.hasEquals ? equals + 1 : line.end;
        match.valueEnd = line.end;
        return match;
      }
    }
    return match;
  }

  /// The line ending new lines take: the text's first, else CRLF.
  String LineEnding() const {
    for (size_t at = start_; at < text_.size();) {
      const Line line = LineAt(at);
      if (line.next > line.end) {
        return text_.substr(line.end, line.next - line.end);
      }
      at = line.next;
    }
    return String{'\r', '\n'};
  }

 private:
  void NoteKeyLine(const Line& line, Match* match) const {
    match->insertAt = line.next;
    match->insertNeedsBreak = line.next == line.end;
  }

  const String& text_;
  size_t start_;
};

template <typename Char>
std::basic_string<Char> SetIn(const std::basic_string<Char>& text,
                              size_t start,
                              const std::basic_string<Char>& section,
                              const std::basic_string<Char>& key,
                              const std::basic_string<Char>& value) {
  using String = std::basic_string<Char>;
  const ProfileText<Char> profile(text, start);
  const auto match = profile.Find(section, key);
  String result = text;
  if (match.keyFound) {
    const String assignment = match.hasEquals ? value : Char('=') + value;
    return result.replace(match.valueBegin,
                          match.valueEnd - match.valueBegin, assignment);
  }
  const String eol = profile.LineEnding();
  const String keyLine = key + Char('=') + value + eol;
  if (match.sectionFound) {
    return result.insert(match.insertAt,
                         (match.insertNeedsBreak ? eol : String()) + keyLine);
  }
  if (result.size() > start && result.back() != '\n' && result.back() != '\r') {
    result += eol;
  }
  return result + Char('[') + section + Char(']') + eol + keyLine;
}

template <typename Char>
std::optional<std::basic_string<Char>> FindIn(
    const std::basic_string<Char>& text, size_t start,
    const std::basic_string<Char>& section,
    const std::basic_string<Char>& key) {
  const auto match = ProfileText<Char>(text, start).Find(section, key);
  if (!match.keyFound) return std::nullopt;
  return text.substr(match.valueBegin, match.valueEnd - match.valueBegin);
}

}  // namespace

std::string SetProfileString(const std::string& file,
                             const std::string& section,
                             const std::string& key, const std::string& value) {
  switch (DetectEncoding(file)) {
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      const bool bigEndian = DetectEncoding(file) == Encoding::kUtf16Be;
      const std::string oddByte = file.size() % 2 ? file.substr(file.size() - 1)
                                                  : std::string();
      return FromUnits(SetIn(ToUnits(file, bigEndian), 1, Widen(section),
                             Widen(key), Widen(value)),
                       bigEndian) +
             oddByte;
    }
    case Encoding::kUtf8Bom:
      return SetIn(file, 3, section, key, value);
    case Encoding::kAnsi:
      break;
  }
  return SetIn(file, 0, section, key, value);
}

std::optional<std::string> FindProfileString(const std::string& file,
                                             const std::string& section,
                                             const std::string& key) {
  switch (DetectEncoding(file)) {
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      const bool bigEndian = DetectEncoding(file) == Encoding::kUtf16Be;
      const auto value =
          FindIn(ToUnits(file, bigEndian), 1, Widen(section), Widen(key));
      if (!value) return std::nullopt;
      return Narrow(*value);
    }
    case Encoding::kUtf8Bom:
      return FindIn(file, 3, section, key);
    case Encoding::kAnsi:
      break;
  }
  return FindIn(file, 0, section, key);
}
