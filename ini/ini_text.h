// The text of a profile (INI) file, edited the way Windows edits it: one
// line changes or one line is added, and every other byte stays.
//
// Matching, as the profile reader reads: a section header is a line whose
// first non-blank character is '[' and which holds a ']'; its name runs to
// the last ']'. In a section, a line whose first non-blank character is ';'
// is a comment; every other non-blank line is a key line, its name the text
// before the first '=' (the whole line without one). Names are trimmed of
// blanks (space, tab, vertical tab, form feed, Ctrl-Z), then end at a NUL,
// and match without regard to ASCII case; the first matching section and, in
// it, the first matching key win. The section and key names given to the
// functions below are trimmed of spaces only, as Windows trims them; another
// blank at an end stays part of the name, in the line written and in the
// matching, so such a name misses the same name in the file, whose trimming
// took the blank away. Values are taken as given.
// Lines end in CRLF, LF or a lone CR.
//
// Encoding: a file starting with a UTF-16LE or UTF-16BE byte order mark is
// edited as UTF-16 in that byte order (names and values widened from the
// single-byte ANSI code page); a UTF-8 mark is skipped and kept; any other
// file is bytes of the ANSI code page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// One change to a file's bytes: [at, at + removed) becomes `inserted`.
struct ProfileEdit {
  std::size_t at;
  std::size_t removed;
  std::string inserted;
};

/// The bytes of `file` after those `edit` replaces, which the edit keeps.
inline std::string_view TextAfterEdit(std::string_view file, const ProfileEdit& edit) {
  return file.substr(edit.at + edit.removed);
}

/// The size of `file` with `edit` applied.
inline std::size_t EditedSize(std::string_view file, const ProfileEdit& edit) {
  return file.size() - edit.removed + edit.inserted.size();
}

/// The one change that sets `key` of `section` to `value` in `file`: the
/// key's line keeps everything up to its '=' and takes the new value; a new
/// key follows the last key line of its section (the header when it has
/// none), before the comments and blank lines after it; a new section goes
/// at the end. Added lines, and a changed last line that had none, take the
/// file's first line ending, CRLF when it has none. A key that is a comment
/// (";key") is never found, so writing it adds a line each time. The file is
/// scanned in place, never copied.
ProfileEdit PlanProfileEdit(std::string_view file, const std::string& section,
                            const std::string& key, const std::string& value);

/// `file` with the edit of PlanProfileEdit applied.
std::string SetProfileString(std::string_view file,
                             const std::string& section,
                             const std::string& key, const std::string& value);

/// The text after '=' on the line of `key` in `section`, untrimmed, when the
/// file has that key (an empty text for a key line without '=').
std::optional<std::string> FindProfileString(std::string_view file,
                                             const std::string& section,
                                             const std::string& key);

/// Whether the file has a section named `section`.
bool HasProfileSection(std::string_view file, const std::string& section);

/// The size in bytes of the file's code units, as its encoding (above)
/// gives it: 2 for UTF-16, else 1. Text ends on a whole unit.
std::size_t CodeUnitWidth(std::string_view file);

/// `raw`, the text after a key's '=', as the platform's profile reader
/// returns it: without the blanks around it (space, tab, vertical tab,
/// form feed), then cut at its first NUL, and then without one pair of
/// matching quotes (' or ") around the rest.
std::string ValueAsRead(std::string_view raw);
