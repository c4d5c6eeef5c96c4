// Whether a profile file already holds the Velorim-415 settings.
#pragma once

#include <string>
#include <string_view>

struct ProfileDifference {
  enum class Kind {
    kNone,        // every setting holds its value
    kNoSection,   // the file has no section "Plotter Settings"
    kNoKey,       // the section lacks `key`
    kOtherValue,  // `key` holds `found` instead of `expected`
  };
  Kind kind = Kind::kNone;
  const char* key = nullptr;
  const char* expected = nullptr;
  std::string found;
};

/// The first entry of kVelorim415Profile, in the order of writing, whose
/// value in the profile text `file` is not, byte for byte, the text the
/// writer puts after its '=' (a value of one space is not an empty one).
/// Section and key are found as the writer finds them (ini_text.h): in any
/// case, blanks around the names ignored, the first of each winning.
ProfileDifference FirstProfileDifference(std::string_view file);
