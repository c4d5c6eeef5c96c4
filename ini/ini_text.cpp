// Implements ini_text.h. Pure: it reads and returns bytes and calls no
// operating system function, so every platform and test can link it.
#include "ini/ini_text.h"

#include <cstring>

namespace {

using std::size_t;

/// The file as a sequence of code units, read in place: bytes, or UTF-16
/// units in the byte order its mark gives. An odd final byte of a UTF-16
/// file is no unit and stays where it is.
class Units {
 public:
  explicit Units(std::string_view bytes) : bytes_(bytes), width_(CodeUnitWidth(bytes)) {
    if (width_ == 2) {
      bigEndian_ = bytes.compare(0, 2, "\xFE\xFF") == 0;
      start_ = 1;
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      start_ = 3;
    }
  }

  size_t start() const { return start_; }  // first unit after the mark
  size_t size() const { return bytes_.size() / width_; }
  char32_t operator[](size_t i) const {
    if (width_ == 1) return static_cast<unsigned char>(bytes_[i]);
    const auto first = static_cast<unsigned char>(bytes_[2 * i]);
    const auto second = static_cast<unsigned char>(bytes_[2 * i + 1]);
    return bigEndian_ ? (first << 8 | second) : (second << 8 | first);
  }
  size_t ByteOffset(size_t unit) const { return unit * width_; }

  /// The first unit at or after `from` equal to the ASCII `c`, or size().
  size_t Find(char c, size_t from) const {
    if (width_ == 1) {
      if (from >= bytes_.size()) return bytes_.size();
      const void* hit = std::memchr(bytes_.data() + from, c, bytes_.size() - from);
      return hit ? static_cast<const char*>(hit) - bytes_.data() : bytes_.size();
    }
    while (from < size() && (*this)[from] != static_cast<unsigned char>(c)) ++from;
    return from;
  }

  /// The first unit at or after `from` that ends a line ('\r' or '\n'), or
  /// size(). Every line of a file is looked for so: bytes are scanned as
  /// bytes.
  size_t FindLineBreak(size_t from) const {
    if (width_ == 1) {
      const char* const data = bytes_.data();
      const size_t end = bytes_.size();
      while (from < end && data[from] != '\r' && data[from] != '\n') ++from;
      return from;
    }
    while (from < size() && (*this)[from] != '\r' && (*this)[from] != '\n') ++from;
    return from;
  }

  /// ANSI text in the file's encoding; single-byte ANSI widens unchanged.
  std::string Encode(const std::string& ansi) const {
    if (width_ == 1) return ansi;
    std::string encoded;
    for (const char c : ansi) {
      encoded += bigEndian_ ? '\0' : c;
      encoded += bigEndian_ ? c : '\0';
    }
    return encoded;
  }

  /// Units [begin, end) as ANSI text; a unit outside it becomes '?'.
  std::string Decode(size_t begin, size_t end) const {
    if (width_ == 1) return std::string(bytes_.substr(begin, end - begin));
    std::string ansi;
    for (size_t i = begin; i < end; ++i) {
      const char32_t unit = (*this)[i];
      ansi += unit < 0x100 ? static_cast<char>(unit) : '?';
    }
    return ansi;
  }

 private:
  std::string_view bytes_;
  size_t width_;
  bool bigEndian_ = false;
  size_t start_ = 0;
};

// What the profile reader trims: space, tab, vertical tab, form feed, Ctrl-Z.
bool IsBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A;
}

char32_t FoldCase(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

struct Line {
  size_t begin;  // first unit
  size_t end;    // one past the last unit before the line ending
  size_t next;   // first unit of the following line
};

/// Where the named section and key lie in a file.
struct Match {
  bool sectionFound = false;
  size_t insertAt = 0;            // after the section's last key line
  bool insertNeedsBreak = false;  // that line ends the file unterminated
  bool keyFound = false;
  size_t valueBegin = 0;          // after '=', or the line's end without one
  size_t valueEnd = 0;
  bool hasEquals = false;
  bool keyLineUnterminated = false;  // the key's line ends the file unterminated
};

class ProfileText {
 public:
  explicit ProfileText(const Units& units) : units_(units) {}

  Match Find(const std::string& section, const std::string& key) const {
    Match match;
    Line line;
    if (!FindHeader(section, &line)) return match;
    match.sectionFound = true;
    NoteKeyLine(line, &match);
    size_t nameBegin, nameEnd;
    for (size_t at = line.next; at < units_.size(); at = line.next) {
      line = LineAt(at);
      if (IsHeader(line, &nameBegin, &nameEnd)) break;  // the section has ended
      if (IsBlankOrComment(line)) continue;
      NoteKeyLine(line, &match);
      size_t equals = line.begin;
      while (equals < line.end && units_[equals] != '=') ++equals;
      if (SameName(line.begin, equals, key)) {
        match.keyFound = true;
        match.hasEquals = equals < line.end;
        match.valueBegin = match.hasEquals ? equals + 1 : line.end;
        match.valueEnd = line.end;
        match.keyLineUnterminated = line.next == line.end;
        break;
      }
    }
    return match;
  }

  bool HasSection(const std::string& section) const {
    Line header;
    return FindHeader(section, &header);
  }

  /// The line ending new lines take: the file's first, else CRLF.
  std::string LineEnding() const {
    for (size_t at = units_.start(); at < units_.size();) {
      const Line line = LineAt(at);
      if (line.next - line.end == 2) return "\r\n";
      if (line.next > line.end) return units_[line.end] == '\r' ? "\r" : "\n";
      at = line.next;
    }
    return "\r\n";
  }

  /// Whether the last unit ends a line (or the file has none).
  bool EndsWithBreak() const {
    if (units_.size() <= units_.start()) return true;
    const char32_t last = units_[units_.size() - 1];
    return last == '\n' || last == '\r';
  }

 private:
  /// The header line of the first section named `section`. Only lines whose
  /// first non-blank unit is '[' can be headers, so the scan jumps from one
  /// '[' to the next instead of reading every line.
  bool FindHeader(const std::string& section, Line* header) const {
    size_t nameBegin, nameEnd;
    for (size_t bracket = units_.Find('[', units_.start());
         bracket < units_.size();) {
      size_t begin = bracket;
      while (begin > units_.start() && IsBlank(units_[begin - 1])) --begin;
      const bool startsLine = begin == units_.start() ||
                              units_[begin - 1] == '\r' || units_[begin - 1] == '\n';
      if (!startsLine || !CanOpenName(bracket + 1, section)) {
        bracket = units_.Find('[', bracket + 1);
        continue;
      }
      const Line line = LineAt(begin);
      if (IsHeader(line, &nameBegin, &nameEnd) &&
          SameName(nameBegin, nameEnd, section)) {
        *header = line;
        return true;
      }
      bracket = units_.Find('[', line.next);
    }
    return false;
  }

  /// A quick test that a name starting at `at` may be `name`: its first
  /// non-blank unit must be the name's first character. Large files hold
  /// many sections; this spares reading the header lines of the others.
  bool CanOpenName(size_t at, const std::string& name) const {
    if (name.empty() || IsBlank(static_cast<unsigned char>(name[0]))) return true;
    while (at < units_.size() && IsBlank(units_[at])) ++at;
    return at < units_.size() &&
           FoldCase(units_[at]) == FoldCase(static_cast<unsigned char>(name[0]));
  }

  Line LineAt(size_t at) const {
    const size_t end = units_.FindLineBreak(at);
    size_t next = end;
    if (next < units_.size() && units_[next] == '\r') ++next;
    if (next < units_.size() && units_[next] == '\n') ++next;
    return {at, end, next};
  }

  /// Whether the line holds only blanks, or is a comment: its first
  /// non-blank unit is ';'. Neither is a key line.
  bool IsBlankOrComment(const Line& line) const {
    size_t at = line.begin;
    while (at < line.end && IsBlank(units_[at])) ++at;
    return at == line.end || units_[at] == ';';
  }

  /// Whether units [begin, end), trimmed and then cut at a NUL, spell
  /// `name` in any ASCII case.
  bool SameName(size_t begin, size_t end, const std::string& name) const {
    while (begin < end && IsBlank(units_[begin])) ++begin;
    while (end > begin && IsBlank(units_[end - 1])) --end;
    for (size_t nul = begin; nul < end; ++nul) {
      if (units_[nul] == 0) end = nul;
    }
    if (end - begin != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (FoldCase(units_[begin + i]) !=
          FoldCase(static_cast<unsigned char>(name[i]))) {
        return false;
      }
    }
    return true;
  }

  /// Whether the line is a section header, with the span of its name.
  bool IsHeader(const Line& line, size_t* nameBegin, size_t* nameEnd) const {
    size_t at = line.begin;
    while (at < line.end && IsBlank(units_[at])) ++at;
    if (at == line.end || units_[at] != '[') return false;
    size_t close = line.end;
    while (close > at && units_[close - 1] != ']') --close;
    if (close == at) return false;  // no ']': an ordinary line
    --close;
    *nameBegin = at + 1;
    *nameEnd = close;
    return true;
  }

  static void NoteKeyLine(const Line& line, Match* match) {
    match->insertAt = line.next;
    match->insertNeedsBreak = line.next == line.end;
  }

  const Units& units_;
};

/// A name given to a call, trimmed as Windows trims it: of spaces only, not
/// of the other blanks that the names in the file lose.
std::string TrimmedName(const std::string& name) {
  const size_t begin = name.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return name.substr(begin, name.find_last_not_of(' ') - begin + 1);
}

}  // namespace

ProfileEdit PlanProfileEdit(std::string_view file, const std::string& sectionName,
                            const std::string& keyName, const std::string& value) {
  const std::string section = TrimmedName(sectionName);
  const std::string key = TrimmedName(keyName);
  const Units units(file);
  const ProfileText text(units);
  const Match match = text.Find(section, key);
  const std::string eol = text.LineEnding();
  if (match.keyFound) {
    return {units.ByteOffset(match.valueBegin),
            units.ByteOffset(match.valueEnd - match.valueBegin),
            units.Encode((match.hasEquals ? "" : "=") + value +
                         (match.keyLineUnterminated ? eol : ""))};
  }
  const std::string keyLine = key + "=" + value + eol;
  if (match.sectionFound) {
    return {units.ByteOffset(match.insertAt), 0,
            units.Encode((match.insertNeedsBreak ? eol : "") + keyLine)};
  }
  return {units.ByteOffset(units.size()), 0,
          units.Encode((text.EndsWithBreak() ? "" : eol) + "[" + section + "]" +
                       eol + keyLine)};
}

std::string SetProfileString(std::string_view file, const std::string& section,
                             const std::string& key, const std::string& value) {
  const ProfileEdit edit = PlanProfileEdit(file, section, key, value);
  std::string result(file);
  return result.replace(edit.at, edit.removed, edit.inserted);
}

std::optional<std::string> FindProfileString(std::string_view file,
                                             const std::string& section,
                                             const std::string& key) {
  const Units units(file);
  const Match match =
      ProfileText(units).Find(TrimmedName(section), TrimmedName(key));
  if (!match.keyFound) return std::nullopt;
  return units.Decode(match.valueBegin, match.valueEnd);
}

bool HasProfileSection(std::string_view file, const std::string& section) {
  const Units units(file);
  return ProfileText(units).HasSection(TrimmedName(section));
}

std::size_t CodeUnitWidth(std::string_view file) {
  return file.compare(0, 2, "\xFF\xFE") == 0 || file.compare(0, 2, "\xFE\xFF") == 0 ? 2 : 1;
}

namespace {

// The blanks the reader drops around a value. Wine's writer drops the
// leading ones too, which is why a file it wrote must be judged by reading.
bool IsValueBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

std::string ValueAsRead(std::string_view raw) {
  while (!raw.empty() && IsValueBlank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && IsValueBlank(raw.back())) raw.remove_suffix(1);
  // The reader trims the line, then hands the value on as a C string: it
  // ends at its first NUL, and its quotes are looked for in what is left.
  raw = raw.substr(0, raw.find('\0'));
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
      raw.back() == raw.front()) {
    raw = raw.substr(1, raw.size() - 2);
  }
  return std::string(raw);
}
