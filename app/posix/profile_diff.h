// What --check --diff shows: a unified diff of kelto.ini against the bytes
// a run would leave. Pure: no system call.
#pragma once

#include <string>

/// The diff from `file` (the bytes of the file at `path`, or nothing when
/// `present` is false) to ProfileAfterRun of it, with a/ and b/ before the
/// path, as `diff -u --label` shows it; empty when a run changes no byte.
/// A UTF-16 file (one with a byte order mark) is compared by its characters'
/// lines and shown in UTF-8, which both labels say after a tab, where
/// patch(1) looks for a date; any other file is shown byte for byte.
/// Consumes `file`, so that no more than it and the result are held whole.
std::string ProfileDiff(std::string file, bool present, const std::string& path);

/// UTF-16 text after its byte order mark, in the order the mark gives, in
/// UTF-8 (as iconv -f UTF-16 gives it); a lone surrogate or an odd last byte
/// becomes U+FFFD.
std::string Utf16AsUtf8(std::string_view text);
