// Implements terminal_box.h.
#include "platform/posix/terminal/terminal_box.h"

#include <cctype>
#include <cstdio>
#include <cwchar>
#include <cwctype>

std::vector<BoxButton> ButtonsOf(UINT type) {
  if ((type & MB_TYPEMASK) == MB_YESNO) return {{IDYES, "Yes"}, {IDNO, "No"}};
  return {{IDOK, "OK"}};
}

const BoxButton& RefusingButton(const std::vector<BoxButton>& buttons) {
  for (const BoxButton& button : buttons) {
    if (button.id == IDNO) return button;
  }
  return buttons.front();
}

std::string BoxLines(const char* caption, const char* text) {
  std::string lines = "== " + std::string(caption) + " ==\n";
  for (const char* c = text; *c; ++c) {
    if (*c == '\r') {
      lines += '\n';
      if (c[1] == '\n') ++c;
    } else {
      lines += *c;
    }
  }
  if (lines.back() != '\n') lines += '\n';
  return lines;
}

std::string ButtonRow(const std::vector<BoxButton>& buttons, const BoxButton& defaultButton) {
  std::string row;
  for (const BoxButton& button : buttons) {
    row += button.id == defaultButton.id ? "[" + std::string(button.name) + "] "
                                       : std::string(button.name) + " ";
  }
  return row;
}

namespace {

bool SameLetters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

const BoxButton* ButtonNamed(const std::vector<BoxButton>& buttons, const std::string& answer) {
  for (const BoxButton& button : buttons) {
    const std::string name = button.name;
    if (SameLetters(answer, name) || SameLetters(answer, name.substr(0, 1))) {
      return &button;
    }
  }
  return nullptr;
}

namespace {

void AppendEscaped(std::string* shown, std::string_view bytes) {
  for (const char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
    *shown += escaped;
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte == '\\') {
        shown += "\\\\";
      } else if (byte >= 0x20 && byte < 0x7F) {
        shown += text[at];
      } else {
        AppendEscaped(&shown, text.substr(at, 1));
      }
      ++at;
      continue;
    }
    // A character of the locale's encoding, shown as it is when the locale
    // calls it printable; a byte that starts none is escaped alone.
    wchar_t wide;
    const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
        length == 0) {
      state = {};
      AppendEscaped(&shown, text.substr(at, 1));
      ++at;
    } else {
      if (std::iswprint(static_cast<wint_t>(wide))) {
        shown.append(text.substr(at, length));
      } else {
        AppendEscaped(&shown, text.substr(at, length));
      }
      at += length;
    }
  }
  return shown;
}
