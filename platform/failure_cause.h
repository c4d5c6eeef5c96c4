// Why a call of the tool's Win32 surface failed, in more words than its
// last-error code: the one path by which the POSIX stand-ins tell the Linux
// user what the Windows program cannot show. A failing call leaves its
// cause with the calling thread, as it leaves its last error; the caller
// that sees the failure takes it at once (TIniFile, into the error it
// raises), and the POSIX entry takes what the boxes, whose results the run
// ignores, left once the run is over.
#pragma once

#include <string>

struct FailureCause {
  enum class Kind {
    kNone,
    kWriteRefused,  // a profile write or commit; `text` names the file, the step, the reason
    kNoAnswer,      // a question that no answer could be read for; `text` says why
    kBoxNotShown,   // a question or notice the user could not see; `text` says why
  };
  Kind kind = Kind::kNone;
  std::string text;  // in the user's words, without the program's name

  explicit operator bool() const { return kind != Kind::kNone; }
};

/// Takes the cause the calling thread's last failed call left, leaving none;
/// none when no call failed since it was last taken. A later failure
/// replaces an earlier one. Windows leaves none: its boxes say it all.
FailureCause TakeFailureCause();
