// Implements profile_diff.h over unified_diff.h and profile_check.h.
#include "app/posix/profile_diff.h"

#include <cstdint>
#include <utility>

#include "app/posix/unified_diff.h"
#include "ini/ini_text.h"
#include "profile/profile_check.h"

namespace {

void AppendUtf8(std::uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Utf16AsUtf8(std::string_view text) {
  constexpr std::uint32_t kReplacement = 0xFFFD;
  const bool bigEndian = text.compare(0, 2, "\xFE\xFF") == 0;
  const auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto high = static_cast<unsigned char>(text[bigEndian ? at : at + 1]);
    const auto low = static_cast<unsigned char>(text[bigEndian ? at + 1 : at]);
    return high << 8 | low;
  };
  std::string out;
  out.reserve(text.size() / 2 + 16);
  std::size_t at = 2;  // past the mark, which the header's note stands for
  for (; at + 1 < text.size(); at += 2) {
    const std::uint32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < text.size()) {
      const std::uint32_t next = unit(at + 2);
      if (next >= 0xDC00 && next < 0xE000) {
        AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00), &out);
        at += 2;
        continue;
      }
    }
    AppendUtf8(c >= 0xD800 && c < 0xE000 ? kReplacement : c, &out);
  }
  if (at < text.size()) AppendUtf8(kReplacement, &out);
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
    file = Utf16AsUtf8(file);
    after = Utf16AsUtf8(after);
  }
  return UnifiedDiff(file, after, (present ? "a" + path : "/dev/null") + note, "b" + path + note);
}
