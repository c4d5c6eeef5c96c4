// Implements profile_diff.h over unified_diff.h and profile_check.h.
#include "app/posix/profile_diff.h"

#include <cstdint>
#include <utility>

#include "app/posix/unified_diff.h"
#include "ini/ini_text.h"
#include "profile/profile_check.h"

namespace {

/// The UTF-8 of code point `c`, into `out`; its length.
std::size_t EncodeUtf8(std::uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

/// Calls `take(c, next)` for each character of the UTF-16 `text` after its
/// mark, `next` being the offset of the first byte not yet read.
template <typename Take>
void EachCharacter(std::string_view text, Take take) {
  constexpr std::uint32_t kReplacement = 0xFFFD;
  const bool bigEndian = text.compare(0, 2, "\xFE\xFF") == 0;
  const auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto high = static_cast<unsigned char>(text[bigEndian ? at : at + 1]);
    const auto low = static_cast<unsigned char>(text[bigEndian ? at + 1 : at]);
    return high << 8 | low;
  };
  std::size_t at = 2;
  for (; at + 1 < text.size(); at += 2) {
    const std::uint32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < text.size()) {
      const std::uint32_t next = unit(at + 2);
      if (next >= 0xDC00 && next < 0xE000) {
        at += 2;
        take(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00), at + 2);
        continue;
      }
    }
    take(c >= 0xD800 && c < 0xE000 ? kReplacement : c, at + 2);
  }
  if (at < text.size()) take(kReplacement, text.size());
}

/// `*text`, UTF-16, made its UTF-8 in the same buffer where no character
/// would overtake the bytes still to be read (ASCII and most text: one or
/// two bytes for each two); else in a new one.
void MakeUtf8(std::string* text) {
  std::size_t written = 0;
  bool fits = true;
  char ignored[4];
  EachCharacter(*text, [&](std::uint32_t c, std::size_t next) {
    written += EncodeUtf8(c, ignored);
    fits = fits && written <= next;
  });
  if (!fits) {
    *text = Utf16AsUtf8(*text);
    return;
  }
  written = 0;
  char* data = text->data();
  EachCharacter(*text, [&](std::uint32_t c, std::size_t) { written += EncodeUtf8(c, data + written); });
  text->resize(written);  // kept whole: a smaller copy would cost one more at once
}

}  // namespace

std::string Utf16AsUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2 + 16);
  char encoded[4];
  EachCharacter(text, [&](std::uint32_t c, std::size_t) { out.append(encoded, EncodeUtf8(c, encoded)); });
  return out;
}

std::string ProfileDiff(std::string file, bool present, const std::string& path) {
  std::string after = ProfileAfterRun(file);
  std::string note;
  if (CodeUnitWidth(after) == 2) {
    // The file's lines end at the character LF, not at each byte 0x0A, and
    // a terminal shows UTF-8.
    note = after.compare(0, 2, "\xFF\xFE") == 0 ? "\t(UTF-16LE, shown as UTF-8)"
                                                : "\t(UTF-16BE, shown as UTF-8)";
    MakeUtf8(&file);
    MakeUtf8(&after);
  }
  return UnifiedDiff(file, after, (present ? "a" + path : "/dev/null") + note, "b" + path + note);
}
