// Implements front_end_files.h: a reader for the little of KeyValues and
// YAML these files use, not a general one.
#include "platform/posix/wine/front_end_files.h"

#include <cctype>
#include <cstddef>

namespace {

/// The tokens of KeyValues text: quoted strings (escapes undone), and the
/// braces "{" and "}" with `brace` set. Comments ("//" to the line's end)
/// and unquoted text are skipped.
struct Token {
  std::string text;
  bool brace = false;
};

std::vector<Token> KeyValueTokens(std::string_view text) {
  std::vector<Token> tokens;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '{' || c == '}') {
      tokens.push_back({std::string(1, c), true});
      ++at;
    } else if (c == '/' && text.compare(at, 2, "//") == 0) {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end;
    } else if (c == '"') {
      Token token;
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        token.text += text[at];
      }
      ++at;  // past the closing quote
      tokens.push_back(std::move(token));
    } else {
      ++at;
    }
  }
  return tokens;
}

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::vector<std::string> SteamLibraryFolders(std::string_view vdf) {
  const std::vector<Token> tokens = KeyValueTokens(vdf);
  std::vector<std::string> folders;
  // Depth 1 is inside "libraryfolders" { ... }, depth 2 inside an entry.
  int depth = 0;
  std::string entryKey;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (token.brace) {
      depth += token.text == "{" ? 1 : -1;
      continue;
    }
    const bool hasValue = i + 1 < tokens.size() && !tokens[i + 1].brace;
    if (depth == 0 && i == 0 && token.text != "libraryfolders" && token.text != "LibraryFolders") {
      return {};
    }
    // An entry's "path", or in the older layout a numbered entry's value.
    const bool library =
        (depth == 2 && token.text == "path") || (depth == 1 && IsNumber(token.text));
    if (hasValue && library) {
      if (!tokens[i + 1].text.empty() && tokens[i + 1].text.front() == '/') {
        folders.push_back(tokens[i + 1].text);
      }
      ++i;
    } else if (hasValue) {
      ++i;  // a key and its value, no library's
    }
  }
  return folders;
}

std::optional<std::string> LutrisGamePrefix(std::string_view yml, const std::string& home) {
  bool inGame = false;
  while (!yml.empty()) {
    const std::size_t end = yml.find('\n');
    std::string_view line = yml.substr(0, end);
    yml.remove_prefix(end == std::string_view::npos ? yml.size() : end + 1);
    if (Trimmed(line).empty() || Trimmed(line).front() == '#') continue;
    const bool topLevel = line.front() != ' ' && line.front() != '\t';
    if (topLevel) {
      inGame = Trimmed(line) == "game:";
      continue;
    }
    line = Trimmed(line);
    if (!inGame || line.compare(0, 7, "prefix:") != 0) continue;
    std::string_view value = Trimmed(line.substr(7));
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (value.compare(0, 2, "~/") == 0) return home + std::string(value.substr(1));
    // A relative path would be looked for from wherever the tool runs.
    if (value.empty() || value.front() != '/') return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}
